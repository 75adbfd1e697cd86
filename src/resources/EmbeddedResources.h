#pragma once

/** Looks up an embedded resource (typefaces, images, the factory preset pack) by name.
    Returns its constant bytes and sets size, or returns nullptr and sets size to 0 for a
    null, empty or unknown name. The data lives as long as the program. */
const char* getNamedResource (const char* name, int& size);
