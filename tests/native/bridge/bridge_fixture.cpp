/*
 * Converts UTF-16 test texts to UTF-8 through the platform codepage conversion.
 */
#include "bridge_fixture.h"

#include "platform_codepage.h"

std::string narrow(const std::u16string& text) { return platform::wideToNarrow(text.data(), text.size()); }
