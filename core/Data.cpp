#include "core/Data.h"

TdmData* dmData = nullptr;
bool AbgaengerAUS = false;

TdmData::TdmData() : FMainTableName(QStringLiteral("Schueler")) {}

TdmData::~TdmData() = default;
