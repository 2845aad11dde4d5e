#pragma once

#include <QString>

// The two values the save-and-kill child alternates between, one pair per file: the second of
// each much longer, so that a file cut short or mixed from two saves cannot pass for either.
namespace ConfigSaveTexts {

// Settings strings as the settings dialog stores them in Tarvo.ini.
inline const QString ConStrA = QStringLiteral("User=sa;PassWord=a;Host=(local);IsWinNT=False");
inline const QString ConStrB
    = QStringLiteral("User=administrator;PassWord=%1;Host=db-server-01\\财务;"
                     "IsWinNT=False;DataBase=销售管理")
          .arg(QString(600, QLatin1Char('x')));
// Account-set entries as the login window stores them in the profile.
inline const QString AccountA = QStringLiteral("01|演示公司");
inline const QString AccountB = QStringLiteral("02|") + QString(300, QChar(0x8D26)); // 账…

} // namespace ConfigSaveTexts
