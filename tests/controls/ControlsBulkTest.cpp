// The utility object's bulk helpers on the real controls, reached by property name.
#include "controls/ComboMes.h"
#include "controls/Edatas.h"
#include "controls/Inteiro.h"
#include "controls/SelOpta.h"
#include "controls/TransparentFrame.h"
#include "controls/Valor.h"

#include "support/program/ProgramFixture.h"
#include "widgets/EDivWidgets.h"

#include <functional>

using namespace widgets;
using namespace controls;

namespace {

class ControlsBulkTest : public ProgramFixture
{
protected:
    ControlsBulkTest()
    {
        for (QWidget *const w : std::initializer_list<QWidget *> {eval, eint, edat, esel, mes})
            w->setParent(&form);
        eval->setObjectName(QStringLiteral("evalPreco"));
        eint->setObjectName(QStringLiteral("eintIdade"));
        edat->setObjectName(QStringLiteral("edatInicio"));
        esel->setObjectName(QStringLiteral("eselEstado"));
        mes->setObjectName(QStringLiteral("cboMes"));
    }

    QString fingerprint() { return globalEDivWidgets().CreateCheckSumForm(form, QString()); }

    QWidget form;
    Valor *eval = new Valor;
    Inteiro *eint = new Inteiro;
    Edatas *edat = new Edatas;
    SelOpta *esel = new SelOpta;
    ComboMes *mes = new ComboMes;
};

} // namespace

// Decimals and length by name reach the value box; the fingerprint holds each control's
// value as text (the amount as the runtime's conversion writes it) and changes with any of them.
TEST_F(ControlsBulkTest, DecimalsAndFingerprint)
{
    globalEDivWidgets().SetCasasDecimaisEmValores(form, 3, QStringLiteral("Todos"));
    EXPECT_EQ(eval->Decimais().toInt(), 3);
    EXPECT_EQ(eval->Comprimento().toInt(), 18);

    eval->setValor(rt::Currency::fromDouble(1234.5));
    globalEDivWidgets().SetMinMaxEmInteiros(form, 1, 100, false, QStringLiteral("Todos"));
    eint->setValor(7);
    edat->setConteudo(QStringLiteral("12-05-2009"));
    esel->setLista(QStringLiteral("A:Alfa;B:Beta;"));
    esel->setChave(QStringLiteral("B"));
    mes->setMes(3);
    const QString before = fingerprint();
    EXPECT_EQ(before,
              QStringLiteral("evalPreco1234,5eintIdade7edatInicio2009-05-12eselEstadoB"
                             "cboMes"));

    const std::function<void()> changes[] = {
        [&] { eval->setValor(rt::Currency::fromDouble(-0.125)); },
        [&] { eint->setValor(8); },
        [&] { edat->setConteudo(QStringLiteral("13-05-2009")); },
        [&] { esel->setChave(QStringLiteral("A")); },
    };
    QString last = before;
    for (const auto &change : changes) {
        change();
        const QString now = fingerprint();
        EXPECT_NE(now, last);
        last = now;
    }
    EXPECT_TRUE(last.startsWith(QStringLiteral("evalPreco-0,125eintIdade8")));
}

// A picture frame named as an image adds its picture: a new picture changes the
// fingerprint, the same one shown again does not.
TEST_F(ControlsBulkTest, PictureFrameFingerprint)
{
    auto *frame = new TransparentFrame(&form);
    frame->setObjectName(QStringLiteral("imgLogo"));
    QPixmap red(4, 4);
    red.fill(Qt::red);
    const QString none = fingerprint();
    frame->setPicture(red);
    const QString shown = fingerprint();
    EXPECT_NE(shown, none);
    EXPECT_EQ(fingerprint(), shown);
    QPixmap blue(4, 4);
    blue.fill(Qt::blue);
    frame->setPicture(blue);
    EXPECT_NE(fingerprint(), shown);
}
