// The engine's state: one record for the whole process. Loading the library
// opens nothing; VeltoWebInit does.
#include "EngineState.h"

namespace veltowebeng {

EngineState engineState;

}  // namespace veltowebeng
