// A maximised QMainWindow with a tabbed QMdiArea and nothing else, reporting when its first
// window is exposed the same way the shell does. With "--text" it also shows one line of
// Chinese text in its status bar, so that it pays for the font database as any window with
// text does.
#include <QApplication>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>

Q_LOGGING_CATEGORY(lcStartup, "tarvo.startup", QtWarningMsg)

class ProbeApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose && receiver->isWindowType()) {
            m_seen = true;
            qCDebug(lcStartup) << "first window shown";
        }
        return QApplication::notify(receiver, event);
    }

private:
    bool m_seen = false;
};

int main(int argc, char *argv[])
{
    ProbeApplication app(argc, argv);
    QMainWindow window;
    auto area = new QMdiArea;
    area->setViewMode(QMdiArea::TabbedView);
    window.setCentralWidget(area);
    if (app.arguments().contains(QStringLiteral("--text")))
        window.statusBar()->addWidget(new QLabel(QStringLiteral("Tarvo管理系统")));
    window.showMaximized();
    return app.exec();
}
