#pragma once
// Every REST record of the backend, for code that needs them all.

#include "backend/DeviceContextPayload.h"
#include "backend/dto/AuthDtos.h"
#include "backend/dto/CashierDtos.h"
#include "backend/dto/ConfigDtos.h"
#include "backend/dto/HistoryDtos.h"
#include "backend/dto/InboxDtos.h"
#include "backend/dto/LobbyDtos.h"
#include "backend/dto/ProfileDtos.h"
#include "backend/dto/ReferralDtos.h"
#include "backend/dto/VipDtos.h"
#include "backend/dto/WalletDtos.h"
