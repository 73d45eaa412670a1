/*
 * Defines the one shared display-settings record and instrument settings block, each starting with
 * every field zero.
 */
#include "analyser/settings/SettingsRecords.h"

namespace ovindra {

DisplayControlType DisplayControl{};
Instrument_SetDataType Instrument_SetData{};

}  // namespace ovindra
