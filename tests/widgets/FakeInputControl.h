/*
 * Two test widgets stand in for the program's input controls. Each carries the InputControl class
 * info and exposes its values as Qt properties, so code that finds controls by that marker and
 * writes properties by name can be driven and observed. FakeInputControl appends "Name=value" to
 * writes on each property write, in call order, so a test can check the sequence of Minimo,
 * Maximo, Valor and Enabled writes. Its child line edit named Text1 lacks the marker. FakeValueBox
 * only stores Decimais, Comprimento and Valor, which start at 2, 10 and 0.
 */
#pragma once

// An input control as the bulk helpers see it: its properties by name, each write recorded
// in order. Its inner box is no control of the window.

#include <QLineEdit>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class FakeInputControl : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("InputControl", "true")
    Q_PROPERTY(qint16 Minimo READ minimo WRITE setMinimo)
    Q_PROPERTY(qint16 Maximo READ maximo WRITE setMaximo)
    Q_PROPERTY(qint16 Valor READ valor WRITE setValor)
    Q_PROPERTY(bool Enabled READ ownEnabled WRITE setOwnEnabled)

public:
    FakeInputControl(const QString &name, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(name);
        auto *inner = new QLineEdit(this);
        inner->setObjectName(QStringLiteral("Text1"));
    }

    qint16 minimo() const { return m_minimo; }
    void setMinimo(qint16 v) { record("Minimo", v, m_minimo); }
    qint16 maximo() const { return m_maximo; }
    void setMaximo(qint16 v) { record("Maximo", v, m_maximo); }
    qint16 valor() const { return m_valor; }
    void setValor(qint16 v) { record("Valor", v, m_valor); }
    bool ownEnabled() const { return m_enabled; }
    void setOwnEnabled(bool v)
    {
        writes.append(QStringLiteral("Enabled=%1").arg(v));
        m_enabled = v;
    }

    QStringList writes;

private:
    // The entry is logged before the value is stored, so a write is recorded even when the value
    // does not change.
    void record(const char *name, qint16 v, qint16 &field)
    {
        writes.append(QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(v));
        field = v;
    }

    qint16 m_minimo = 0;
    qint16 m_maximo = 10;
    qint16 m_valor = 0;
    bool m_enabled = true;
};

// A value box: decimals and length by name, its value read for the fingerprint.
class FakeValueBox : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("InputControl", "true")
    Q_PROPERTY(QVariant Decimais READ decimais WRITE setDecimais)
    Q_PROPERTY(QVariant Comprimento READ comprimento WRITE setComprimento)
    Q_PROPERTY(double Valor READ valor WRITE setValor)

public:
    FakeValueBox(const QString &name, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(name);
    }
    QVariant decimais() const { return m_decimais; }
    void setDecimais(const QVariant &v) { m_decimais = v; }
    QVariant comprimento() const { return m_comprimento; }
    void setComprimento(const QVariant &v) { m_comprimento = v; }
    double valor() const { return m_valor; }
    void setValor(double v) { m_valor = v; }

private:
    QVariant m_decimais = 2;
    QVariant m_comprimento = 10;
    double m_valor = 0;
};
