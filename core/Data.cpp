#include "core/Data.h"

TdmData* dmData = nullptr;
bool AbgaengerAUS = false;

TdmData::TdmData() : QY(&DBConnection), FMainTableName(QStringLiteral("Schueler")) {}

TdmData::~TdmData() = default;
