// The restart supervisor the crash filter starts (see QVCrashRestart.h).
#include "core/environment/QVCrashRestart.h"

int main(int argc, char** argv) { return QVRunRestartSupervisor(argc, argv, 3, 4, &QVSpawnRestartProgram); }
