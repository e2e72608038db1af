// The whole GF1 driver.
#pragma once
#include "card/card_driver.h"
#include "card/card_irq.h"
#include "card/card_memory.h"
#include "card/card_record.h"
#include "card/card_voice.h"
