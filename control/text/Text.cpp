#include "text/Text.h"

namespace veltoweb {

namespace {

// The middle of view between the characters that pass isEdge at either end.
template <typename View, typename IsEdge>
View Trimmed(View t, IsEdge isEdge)
{
    qsizetype b = 0, e = t.size();
    while (b < e && isEdge(t[b]))
        ++b;
    while (e > b && isEdge(t[e - 1]))
        --e;
    return t.sliced(b, e - b);
}

}  // namespace

QStringView TrimBlanks(QStringView t)
{
    return Trimmed(t, [](QChar c) { return c == QLatin1Char(' '); });
}

QByteArrayView TrimBlanks(QByteArrayView t)
{
    return Trimmed(t, [](char c) { return c == ' '; });
}

QByteArrayView TrimBlanksAndTabs(QByteArrayView t)
{
    return Trimmed(t, [](char c) { return c == ' ' || c == '\t'; });
}

QString CrLfToLf(QString text)
{
    text.replace(kCrLf, QLatin1String("\n"));
    return text;
}

}  // namespace veltoweb
