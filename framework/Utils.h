#pragma once

#include "Values.h"
#include "framework_global.h"

#include <QString>

class QWidget;

// The workstation's name.
TARVO_FRAMEWORK_EXPORT QString GetComputer();

// Shows `form` maximised.
TARVO_FRAMEWORK_EXPORT void ZQMaxForm(QWidget *form);
