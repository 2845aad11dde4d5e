// The processes the crash test kills while they save: the framework configuration ("config",
// Tarvo.ini through TZQConfiguration) or the login profile ("profile", Profile/Account.dat
// through TZQAccountConfiguration) at <file>.
//
// For each line "RUN" on standard input it forks a saver, so that a kill costs no program
// start-up. The saver opens the file as a new start of the program would, saves each of two
// values once and copies the file as it then stands to <file>.a and <file>.b (the only two files
// a kill may leave), prints "SAVING <pid>", and then saves the file over and over, each save
// changing the value to the other one, until it is killed. Once the saver has ended this
// process prints "ENDED <pid> <signal>" and waits for the next line.
//
//   configsave-child config|profile <file>
#include "ConfigSaveTexts.h"
#include "ZQAccountConfigure.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool keep(const QString &file, const QString &copy)
{
    QFile::remove(copy);
    return QFile::copy(file, copy);
}

[[noreturn]] void saveForever(const QString &kind, const QString &file)
{
    std::unique_ptr<TZQCustomConfiguration> store;
    std::function<void(bool)> save;
    if (kind == QLatin1String("config")) {
        auto configuration = std::make_unique<TZQConfiguration>(file);
        configuration->ensureSiteKey();
        TZQConfiguration *target = configuration.get();
        save = [target](bool first) {
            target->SetConStr(first ? ConfigSaveTexts::ConStrA : ConfigSaveTexts::ConStrB);
        };
        store = std::move(configuration);
    } else {
        auto profile = std::make_unique<TZQAccountConfiguration>(file);
        profile->setUser(QStringLiteral("0002"));
        TZQAccountConfiguration *target = profile.get();
        save = [target](bool first) {
            target->setAccount(first ? ConfigSaveTexts::AccountA : ConfigSaveTexts::AccountB);
        };
        store = std::move(profile);
    }

    save(true);
    if (!keep(file, file + QStringLiteral(".a")))
        _exit(3);
    save(false);
    if (!keep(file, file + QStringLiteral(".b")))
        _exit(3);

    std::printf("SAVING %d\n", int(getpid()));
    std::fflush(stdout);
    for (bool first = true;; first = !first)
        save(first);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3
        || (arguments.at(1) != QLatin1String("config")
            && arguments.at(1) != QLatin1String("profile"))) {
        return 2;
    }

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "RUN", 3) != 0)
            continue;
        std::fflush(stdout);
        const pid_t saver = fork();
        if (saver < 0)
            return 4;
        if (saver == 0)
            saveForever(arguments.at(1), arguments.at(2));
        int status = 0;
        waitpid(saver, &status, 0);
        std::printf("ENDED %d %d\n", int(saver), WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        std::fflush(stdout);
    }
    return 0;
}
