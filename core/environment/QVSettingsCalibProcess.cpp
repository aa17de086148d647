#include "core/environment/QVSettingsSectionGroups.h"

std::span<const SQVSettingsSection> QVCalibProcessSettingsSections() { return {}; }
