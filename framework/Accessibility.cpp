#include "Accessibility.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QWidget>

namespace Tarvo {

namespace {

// The text a label shows, without the "&" that marks its mnemonic.
QString shownText(const QLabel *label)
{
    QString text;
    const QString raw = label->text();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == QLatin1Char('&') && i + 1 < raw.size())
            ++i;
        text += raw.at(i);
    }
    return text;
}

void describe(QWidget *widget)
{
    const QString name = widget->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return; // Qt's own parts of composite widgets
    if (widget->accessibleDescription().isEmpty())
        widget->setAccessibleDescription(name);
}

} // namespace

void describeComponents(QWidget *window)
{
    describe(window);
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        describe(widget);
        // Qt names edits after their buddy label, but not lists and grids.
        if (auto label = qobject_cast<QLabel *>(widget)) {
            auto view = qobject_cast<QAbstractItemView *>(label->buddy());
            if (view && view->accessibleName().isEmpty())
                view->setAccessibleName(shownText(label));
        }
    }
}

} // namespace Tarvo
