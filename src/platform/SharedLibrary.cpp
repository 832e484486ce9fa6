/*
 * Opens a library in the constructor and looks up its functions by name, keeping the first failure
 * as the error text.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* soname) : soname_(QString::fromLatin1(soname))
{
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = QString::fromLocal8Bit(dlerror());
}

void* SharedLibrary::symbol(const char* name)
{
    if (!handle_)
        return nullptr;
    void* f = dlsym(handle_, name);
    // Later missing names don't replace the first one.
    if (!f && error_.isEmpty())
        error_ = QStringLiteral("%1 has no %2").arg(soname_, QString::fromLatin1(name));
    return f;
}
