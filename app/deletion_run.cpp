#include "app/deletion_run.hpp"

namespace tidyrun {

void deletion_run(Runtime& runtime, ListDeletion&) { runtime.program.end_program(0); }

} // namespace tidyrun
