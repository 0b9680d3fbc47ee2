/*
 * Runs the dialog's form logic over a preset to get the Default-then-Ok choices, and looks up a
 * stored value by key ignoring case.
 */
#include "presets/SettingsChoices.h"

#include "presets/SettingsForm.h"
#include "settings/TextUtil.h"

TSettingsChoices DefaultSettingsChoices(const TFormatPreset& preset) {
  TSettingsForm form = LoadSettingsLists(preset);
  SelectDefaultChoices(form, preset);
  return ChoicesToStore(form, preset);
}

const std::string* FindChoice(const TSettingsChoices& choices, std::string_view key) {
  for (const TSettingsChoice& c : choices)
    if (qv::IEquals(c.Key, key)) return &c.Value;
  return nullptr;
}
