#pragma once
// ShortString<N>: a text of at most N characters, like the fixed-length strings of the settings
// and record structures. It is a QString in every use; constructing or assigning it from a longer
// text keeps the first N characters. (Calls that change it in place, such as append, are not cut:
// assign the result instead.)
#include <QString>

template <qsizetype N> class ShortString : public QString {
public:
    static constexpr qsizetype Capacity = N;

    ShortString() = default;
    ShortString(const QString& text) : QString(text.left(N)) {}
    ShortString(const char* utf8) : ShortString(QString::fromUtf8(utf8)) {}

    ShortString& operator=(const QString& text)
    {
        QString::operator=(text.left(N));
        return *this;
    }
    ShortString& operator=(const char* utf8) { return *this = QString::fromUtf8(utf8); }
};
