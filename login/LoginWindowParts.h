#pragma once

class QComboBox;
class QString;
class QWidget;
class TZQLinkLabel;
class TZQPanel;

// What the two login windows (direct and middle tier) share in their looks and in the way they
// offer the last choice again.
namespace Tarvo::Login {

// Registers the windows' pictures (they live in this static library).
void initLoginResources();

// The background, the illustration img1 and the bullet Image2, painted by the window's panel.
void decorateLoginPanel(TZQPanel *panel);

// A link of a login window: black, and orange under the mouse (the label itself turns bold and
// shows the hand cursor).
void makeLoginLink(TZQLinkLabel *link);

// Selects the first entry of `list` whose text begins with `text`, ignoring letter case; none
// when no entry does.
void selectEntryStartingWith(QComboBox *list, const QString &text);

// Moves `window` to the middle of its screen.
void centreOnScreen(QWidget *window);

} // namespace Tarvo::Login
