#include "core/environment/QVSettingsSectionGroups.h"

std::span<const SQVSettingsSection> QVDeviceSettingsSections() { return {}; }
