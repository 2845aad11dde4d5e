#include "WindowManagerHints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include <array>
#include <cstdlib>
#include <cstring>

namespace Tarvo {

namespace {

#if QT_CONFIG(xcb)
// The bits of the Motif hints that such a window carries.
namespace MotifHints {
constexpr quint32 FlagFunctions = 1u << 0;
constexpr quint32 FlagDecorations = 1u << 1;
constexpr quint32 FunctionMove = 1u << 2;
constexpr quint32 FunctionClose = 1u << 5;
constexpr quint32 DecorationBorder = 1u << 1;
constexpr quint32 DecorationTitle = 1u << 3;
constexpr quint32 DecorationMenu = 1u << 4;
} // namespace MotifHints

xcb_atom_t motifHintsAtom(xcb_connection_t *connection)
{
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static const char name[] = "_MOTIF_WM_HINTS";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        if (reply) {
            atom = reply->atom;
            std::free(reply);
        }
    }
    return atom;
}
#endif

void writeMoveAndCloseHints(QWidget *window)
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_atom_t atom = motifHintsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return;
    quint32 decorations = MotifHints::DecorationBorder | MotifHints::DecorationTitle;
    if (window->windowFlags() & Qt::WindowSystemMenuHint)
        decorations |= MotifHints::DecorationMenu;
    // flags, functions, decorations, input mode, status: the layout Qt and the window managers
    // share.
    const std::array<quint32, 5> hints{MotifHints::FlagFunctions | MotifHints::FlagDecorations,
                                       MotifHints::FunctionMove | MotifHints::FunctionClose,
                                       decorations,
                                       0,
                                       0};
    xcb_change_property(connection,
                        XCB_PROP_MODE_REPLACE,
                        xcb_window_t(window->winId()),
                        atom,
                        atom,
                        32,
                        quint32(hints.size()),
                        hints.data());
#else
    Q_UNUSED(window);
#endif
}

// Writes the hints whenever the window is about to be mapped: Qt has written its own by then.
class MoveAndCloseOnly final : public QObject
{
public:
    explicit MoveAndCloseOnly(QWidget *window)
        : QObject(window)
    {
        setObjectName(QStringLiteral("MoveAndCloseOnly"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            writeMoveAndCloseHints(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void offerMoveAndCloseOnly(QWidget *window)
{
    // By name: the filter has no meta-object of its own to be found by.
    if (window->findChild<QObject *>(QStringLiteral("MoveAndCloseOnly"),
                                     Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new MoveAndCloseOnly(window));
}

} // namespace Tarvo
