/*
 * Turns a value into the characters a digit control shows. working() sorts the value into empty,
 * number or text, applies the zero rule, writes it out, pads it with zeros and appends the shift
 * blanks, and visible() keeps the rightmost characters. The kind left by the zero rule decides
 * whether padding applies. Nothing is kept between calls except the compiled pattern.
 */
#include "controls/digit/DegitText.h"

#include <QRegularExpression>
#include <cmath>

namespace {

enum class Kind { Empty, Number, Text };

struct Working {
    Kind kind = Kind::Empty;
    double number = 0;
    QString text;
};

// bool is not listed, so a bool is handled as the text true or false.
bool isNumberType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

Working classify(const QVariant& v)
{
    Working w;
    if (!v.isValid()) {
        w.kind = Kind::Empty;
    } else if (isNumberType(v.typeId())) {
        w.kind = Kind::Number;
        w.number = v.toDouble();
    } else {
        w.text = v.toString();
        w.kind = w.text.isEmpty() ? Kind::Empty : Kind::Text;
    }
    return w;
}

Working number(double v)
{
    Working w;
    w.kind = Kind::Number;
    w.number = v;
    return w;
}

// Mode 2 turns -1 into 0 but blanks a real 0. Modes outside 0 to 3 change nothing.
void applyZeroRule(Working& w, int zeroMode)
{
    const bool isZero = w.kind == Kind::Number && w.number == 0;
    const bool isMinusOne = w.kind == Kind::Number && w.number == -1;
    const bool isEmpty = w.kind == Kind::Empty;
    switch (zeroMode) {
    case 0:
        if (isZero || isEmpty)
            w = Working{};
        break;
    case 1:
        if (isZero || isEmpty)
            w = number(0);
        break;
    case 2:
        if (isMinusOne)
            w = number(0);
        else if (isZero)
            w = Working{};
        break;
    case 3:
        if (isMinusOne || isZero || isEmpty)
            w = number(0);
        break;
    default:
        break;
    }
}

QString textOf(const Working& w)
{
    switch (w.kind) {
    case Kind::Number: return DegitText::numberText(w.number);
    case Kind::Text: return w.text;
    case Kind::Empty: break;
    }
    return QString();
}

const QRegularExpression& numericPattern()
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)\\s*(\\d+(?:\\.\\d*)?|\\.\\d+)\\s*$"));
    return re;
}

} // namespace

QString DegitText::numberText(double v)
{
    // The limit keeps the cast within qint64. From 1e15 on the text takes exponent form, such as
    // 1e+15, which isNumericText rejects, so it is never padded.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

bool DegitText::isNumericText(const QString& text)
{
    return numericPattern().match(text).hasMatch();
}

QString DegitText::fillZeros(const QString& numericText, int digits)
{
    const auto m = numericPattern().match(numericText);
    if (!m.hasMatch())
        return numericText;
    // The sign is not counted as a digit: -7 padded to 3 gives -007. A plus sign and outer spaces
    // are dropped.
    const QString sign = m.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    QString body = m.captured(2);
    qsizetype intDigits = body.indexOf(QLatin1Char('.'));
    if (intDigits < 0)
        intDigits = body.size();
    if (intDigits < digits)
        body.prepend(QString(digits - intDigits, QLatin1Char('0')));
    return sign + body;
}

QString DegitText::working(const QVariant& value, const Settings& s)
{
    Working w = classify(value);
    applyZeroRule(w, s.zeroMode);

    QString text = textOf(w);
    // An emptied value gets no zeros: 0 in mode 0 stays blank even with a fill of 3.
    if (s.fillZero > 0) {
        if (w.kind == Kind::Number) {
            // Only plain decimal forms are padded; very large numbers keep their form.
            if (isNumericText(text))
                text = fillZeros(text, s.fillZero);
        } else if (w.kind == Kind::Text && isNumericText(text)) {
            text = fillZeros(text, s.fillZero);
        }
    }
    // Added after the fill, since fillZeros would drop trailing blanks. With fill 3 and shift 1, 5
    // becomes 005 and a blank.
    if (s.shift > 0)
        text.append(QString(s.shift, QLatin1Char(' ')));
    return text;
}

QString DegitText::visible(const QVariant& value, const Settings& s)
{
    // right() returns the whole text for a negative count, hence the floor of 0.
    return working(value, s).right(s.keta > 0 ? s.keta : 0);
}
