/*
 * The constructor's thread lists the fonts once and drops the list, as only the caches loaded on
 * the way matter; the destructor joins it.
 */
#include "app/FontconfigWarmUp.h"

#include <fontconfig/fontconfig.h>

FontconfigWarmUp::FontconfigWarmUp()
    : thread_([] {
          if (!FcInit())
              return;
          // Listing the fonts maps every cache file, as the font database's filling does.
          FcPattern* pattern = FcPatternCreate();
          FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, nullptr);
          if (pattern && objects)
              if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects))
                  FcFontSetDestroy(fonts);
          if (objects)
              FcObjectSetDestroy(objects);
          if (pattern)
              FcPatternDestroy(pattern);
      })
{
}

FontconfigWarmUp::~FontconfigWarmUp()
{
    // Destroying a std::thread that is still joinable would end the program through
    // std::terminate().
    wait();
}

void FontconfigWarmUp::wait()
{
    // A second call finds the thread already joined and returns.
    if (thread_.joinable())
        thread_.join();
}
