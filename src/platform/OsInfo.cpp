/*
 * Takes the operating system's name from Qt's readable product name.
 */
#include "platform/QeltRes.h"

#include <QSysInfo>

QString GetOsInfo()
{
    return QSysInfo::prettyProductName();
}
