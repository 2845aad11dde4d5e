#pragma once

#include "core_global.h"

#include <QString>
#include <QVersionNumber>

// A dotted version "a.b.c.d" of four integer parts, compared part by part.
//
// Reading is lenient, so that a damaged version row never blocks a comparison by itself:
// blanks around the text and around each part are ignored; missing parts count as 0
// ("2.1" is 2.1.0.0, "" is 0.0.0.0); a part that is not a non-negative decimal integer that
// fits an int counts as 0; parts after the fourth are ignored. isValid() tells whether the
// text was exactly four such parts.
class TARVO_CORE_EXPORT TVersion
{
public:
    TVersion() = default;
    explicit TVersion(const QString &text);

    int part(int index) const { return m_number.segmentAt(index); }
    bool isValid() const { return m_valid; }
    QString toString() const { return m_number.toString(); }

    friend bool operator>(const TVersion &a, const TVersion &b) { return a.m_number > b.m_number; }
    friend bool operator<(const TVersion &a, const TVersion &b) { return b > a; }
    friend bool operator==(const TVersion &a, const TVersion &b) { return a.m_number == b.m_number; }

private:
    QVersionNumber m_number{0, 0, 0, 0}; // always four segments
    bool m_valid = false;
};
