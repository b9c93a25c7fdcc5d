/*
 * Wraps event delivery so that an exception thrown by any handler goes to DispatchAppException;
 * that event is then reported as not handled.
 */
#include "ZelmorApplication.h"

#include "Dialogs.h"
#include <stdexcept>

namespace zelmor {

TZelmorApplication::TZelmorApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TZelmorApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        DispatchAppException(e);
    } catch (...) {
        DispatchAppException(std::runtime_error("Unknown error"));
    }
    return false;
}

} // namespace zelmor
