#pragma once

#include "support/program/ProgramFixture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A shown window holding a control above a text box that validates the control it takes
// the focus from and one that does not, with the program of ProgramFixture (Portuguese
// regional values, a fixed today, recorded message boxes).
class ControlWindow : public ProgramFixture
{
protected:
    ControlWindow()
        : layout(new QVBoxLayout(&window))
        , other(new QLineEdit(&window))
        , noValidation(new QLineEdit(&window))
    {
        other->setObjectName(QStringLiteral("txtOutro"));
        noValidation->setObjectName(QStringLiteral("txtSemValidacao"));
        noValidation->setProperty("CausesValidation", false);
        layout->addWidget(other);
        layout->addWidget(noValidation);
    }

    // Puts the control at the top of the window and shows the window.
    void show(QWidget *control)
    {
        layout->insertWidget(0, control);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    static void focus(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    static void type(QWidget *w, const QString &keys)
    {
        for (const QChar c : keys)
            QTest::keyClick(w, c.toLatin1());
    }
    QStringList boxes() const
    {
        QStringList texts;
        for (const auto &b : notifier.boxes)
            texts.append(b.text);
        return texts;
    }

    QWidget window;
    QVBoxLayout *layout;
    QLineEdit *other;
    QLineEdit *noValidation;
};
