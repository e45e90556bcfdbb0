// Placeholders for product stages that are not built yet. Each generator
// removes its entry here when it arrives; the pipeline stops before the
// product stages while any is left (product_stages_available()).
#include "generators/generators.h"

namespace tarnwick {

bool product_stages_available() { return false; }


}  // namespace tarnwick
