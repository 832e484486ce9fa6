#include "app/ExitSave.h"

#include <cstdlib>

namespace {

// exit() calls back without a context: the one save armed at a time is kept here.
std::function<void()>* armed = nullptr;

void saveAtExit()
{
    if (!armed)
        return;
    const std::function<void()> save = std::move(*armed);
    armed = nullptr;
    if (save)
        save();
}

} // namespace

ExitSave::ExitSave(std::function<void()> save) : save_(std::move(save))
{
    static const bool registered = std::atexit(saveAtExit) == 0;
    if (registered)
        armed = &save_;
}

ExitSave::~ExitSave() { disarm(); }

void ExitSave::disarm()
{
    if (armed == &save_)
        armed = nullptr;
}
