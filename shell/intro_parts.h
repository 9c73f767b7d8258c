// The real rendering and sound that the intro drives.
#pragma once

#include "shell/intro.h"

namespace shell {

const IntroParts& intro_parts();

}  // namespace shell
