// Every product stage is in place; the pipeline asks before it starts them.
#include "generators/generators.h"

namespace tarnwick {

bool product_stages_available() { return true; }

}  // namespace tarnwick
