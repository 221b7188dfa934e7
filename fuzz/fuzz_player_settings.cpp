// Two successive "/Settings" documents of one player and a "/GetSettings"
// answer, through the player's settings reader and the subscribed poll's
// answer reader.

#include "FuzzSupport.h"
#include "devices/MUSCDevice.h"
#include "devices/SettingItem.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MUSCDevice *pDevice = fuzz::newOfflineDevice<MUSCDevice>();
    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 3);
    pDevice->processSettingsDocument(AbstractQuiloDevice::replyBodyText(aBodies.value(0)));
    pDevice->processSettingsDocument(AbstractQuiloDevice::replyBodyText(aBodies.value(1)));
    pDevice->applySubscribedSettings(aBodies.value(2));

    // Every setting is filed once under its own id and lives with its
    // player; nothing unfiled is left behind.
    const QMap<QString, SettingItem *> &aMap = pDevice->my_aSettings;
    FUZZ_CHECK(pDevice->findChildren<SettingItem *>(QString(), Qt::FindDirectChildrenOnly).size() == aMap.size());
    for (auto it = aMap.cbegin(); it != aMap.cend(); ++it) {
        SettingItem *pSetting = it.value();
        FUZZ_CHECK(pSetting && pSetting->parent() == pDevice);
        FUZZ_CHECK(pSetting->id() == it.key());
        FUZZ_CHECK(pSetting->my_nStep != 0 && pSetting->my_dStep != 0.0);
        pSetting->displayValue();
        pSetting->dualRangeMinValue();
        pSetting->dualRangeMaxValue();
        SettingItem::temperatureLookup(pSetting->value());
    }
    for (SettingItem *pSetting : qAsConst(pDevice->my_aSubscribedSettings))
        FUZZ_CHECK(aMap.value(pSetting->id()) == pSetting);

    fuzz::drainEvents();
    fuzz::deleteDevice(pDevice);
    return 0;
}
