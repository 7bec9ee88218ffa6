/*
 * Exercises the EDivWidgets helpers that walk the child controls of a plain QWidget form. For the
 * bound and decimal helpers, controls are picked by an object-name prefix compared
 * case-sensitively. Their settings are written through named properties, which the fake controls
 * record in order. The checksum helper instead walks the controls and joins each name with its
 * value, skipping the prefixes given in a comma-separated list without regard to case.
 */
#include "FakeInputControl.h"

#include "support/ErrorOf.h"
#include "util/EDiv.h"
#include "widgets/EDivWidgets.h"
#include "widgets/ListViewWidget.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

using namespace util;
using namespace widgets;

// SetMinMaxEmInteiros: Minimo, then Maximo, then Valor on every "eint" box (the first
// control included) or on the one named; the prefix is case-sensitive, and other controls
// and an empty name are left alone.
TEST(EDivWidgetsSetMinMaxEmInteiros, SetsTheBoundsByName)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QWidget form;
    auto *first = new FakeInputControl(QStringLiteral("eintPrimeiro"), &form);
    auto *second = new FakeInputControl(QStringLiteral("eintSegundo"), &form);
    auto *capital = new FakeInputControl(QStringLiteral("EintMaiuscula"), &form);
    auto *text = new QLineEdit(&form);
    text->setObjectName(QStringLiteral("eintTexto")); // no such properties: skipped

    helpers.SetMinMaxEmInteiros(form, 1, 32000, true, QStringLiteral("Todos"));
    const QStringList all = {QStringLiteral("Minimo=1"), QStringLiteral("Maximo=32000"),
                             QStringLiteral("Valor=1")};
    EXPECT_EQ(first->writes, all);
    EXPECT_EQ(second->writes, all);
    EXPECT_TRUE(capital->writes.isEmpty());
    EXPECT_FALSE(text->property("Minimo").isValid()); // no property was made

    first->writes.clear();
    second->writes.clear();
    // Naming one control touches only that control, and with the flag false Valor is not written.
    helpers.SetMinMaxEmInteiros(form, 5, 50, false, QStringLiteral("eintSegundo"));
    EXPECT_TRUE(first->writes.isEmpty());
    EXPECT_EQ(second->writes,
              QStringList({QStringLiteral("Minimo=5"), QStringLiteral("Maximo=50")}));
    // With no name given nothing is touched, so the count stays at two.
    helpers.SetMinMaxEmInteiros(form, 5, 50, true);
    EXPECT_EQ(second->writes.size(), 2);
}

// SetCasasDecimaisEmValores: Decimais and Comprimento 18 on the "eval" boxes, the prefix
// case-sensitive; a chosen control without them raises error 438.
TEST(EDivWidgetsSetCasasDecimais, SetsDecimalsAndLengthOrFails)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QWidget form;
    auto *eval = new FakeValueBox(QStringLiteral("evalPreco"), &form);
    auto *capital = new FakeValueBox(QStringLiteral("EvalPreco"), &form);
    auto *deci = new FakeValueBox(QStringLiteral("deciTaxa"), &form);
    helpers.SetCasasDecimaisEmValores(form, 3, QStringLiteral("Todos"));
    EXPECT_EQ(eval->decimais().toInt(), 3);
    EXPECT_EQ(eval->comprimento().toInt(), 18);
    // Neither the capitalized Eval box nor the deci box changes, so both keep the decimals value 2
    // they start with.
    EXPECT_EQ(capital->decimais().toInt(), 2);
    EXPECT_EQ(deci->decimais().toInt(), 2);
    helpers.SetCasasDecimaisEmDecimais(form, 4, QStringLiteral("Todos"));
    // The companion helper acts in the same way on the deci boxes.
    EXPECT_EQ(deci->decimais().toInt(), 4);

    auto *text = new QLineEdit(&form);
    text->setObjectName(QStringLiteral("evalTexto"));
    // A QLineEdit with the eval prefix has no Decimais property, so the call fails with error 438.
    const rt::Error e = testing_support::errorOf(
        [&] { helpers.SetCasasDecimaisEmValores(form, 1, QStringLiteral("Todos")); });
    EXPECT_EQ(e.number(), 438);
}

// CreateCheckSumForm: names and values, prefixes excluded without regard to case; any
// change of a value, a check or a row changes it.
TEST(EDivWidgetsCreateCheckSumForm, FingerprintOfTheWindow)
{
    const EDiv utility;
    const EDivWidgets helpers(utility);
    QWidget form;
    auto *txt = new QLineEdit(QStringLiteral("ab"), &form);
    txt->setObjectName(QStringLiteral("txtNome"));
    // A single text box gives its name followed by its text.
    EXPECT_EQ(helpers.CreateCheckSumForm(form, QString()), QStringLiteral("txtNomeab"));

    auto *label = new QLabel(QStringLiteral("x"), &form);
    label->setObjectName(QStringLiteral("lblNome"));
    auto *button = new QPushButton(&form);
    button->setObjectName(QStringLiteral("cmdOk"));
    auto *eint = new FakeInputControl(QStringLiteral("eintIdade"), &form);
    auto *eval = new FakeValueBox(QStringLiteral("EVALPreco"), &form);
    auto *chk = new QCheckBox(&form);
    chk->setObjectName(QStringLiteral("chkActivo"));
    auto *opt = new QRadioButton(&form);
    opt->setObjectName(QStringLiteral("optA"));
    opt->setProperty("Index", 1);
    auto *lvw = new ListViewWidget(&form);
    lvw->setObjectName(QStringLiteral("lvwLista"));
    lvw->addHeader(QStringLiteral("A"));
    lvw->addHeader(QStringLiteral("B"));

    // The label and the button are left out because their prefixes match lbl and CMD ignoring
    // case.
    const QString before = helpers.CreateCheckSumForm(form, QStringLiteral("lbl,CMD"));
    EXPECT_FALSE(before.contains(QStringLiteral("lblNome")));
    EXPECT_FALSE(before.contains(QStringLiteral("cmdOk")));
    // The expected start follows the order the controls were added, each name followed by its
    // value.
    EXPECT_TRUE(before.startsWith(QStringLiteral("txtNomeabeintIdade0EVALPreco0chkActivo0optA1")));
    // The same window gives the same checksum on a second call.
    EXPECT_EQ(helpers.CreateCheckSumForm(form, QStringLiteral("lbl,CMD")), before);

    // Each step alters one thing: a text, an integer box, a value box, a check, a radio button, a
    // new list row with a sub-item, a row's check, and a sub-item's text.
    const std::function<void()> changes[] = {
        [&] { txt->setText(QStringLiteral("abc")); },
        [&] { eint->setValor(7); },
        [&] { eval->setValor(1.5); },
        [&] { chk->setChecked(true); },
        [&] { opt->setChecked(true); },
        [&] { ListViewWidget::addSubItem(lvw->addItem(QStringLiteral("r")), QStringLiteral("s")); },
        [&] { lvw->setChecked(lvw->item(1), true); },
        [&] { lvw->item(1)->setText(1, QStringLiteral("t")); },
    };
    QString last = before;
    for (const auto &change : changes) {
        change();
        const QString now = helpers.CreateCheckSumForm(form, QStringLiteral("lbl,CMD"));
        // Each result is compared with the one before, so every single change must show in the
        // checksum.
        EXPECT_NE(now, last);
        last = now;
    }
}
