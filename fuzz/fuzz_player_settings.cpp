// Two successive "/Settings" documents of one player and a "/GetSettings"
// answer, through the player's settings reader and the subscribed poll's
// answer reader.

#include "FuzzSupport.h"
#include "devices/MUSCDevice.h"
#include "devices/SettingItem.h"

// Qt's JSON parser loses the earlier value of a key given twice; the leak
// suppression names its frame, which only the full unwinder records (Qt is
// built without frame pointers), and only within the frames kept.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=255";
}

namespace {

// Deepest nesting of arrays and objects in a JSON text.
int jsonDepth(const QByteArray &aBody)
{
    int nDepth = 0;
    int nDeepest = 0;
    bool bInString = false;
    for (int i = 0; i < aBody.size(); ++i) {
        const char c = aBody.at(i);
        if (bInString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                bInString = false;
        } else if (c == '"') {
            bInString = true;
        } else if (c == '[' || c == '{') {
            nDeepest = qMax(nDeepest, ++nDepth);
        } else if (c == ']' || c == '}') {
            --nDepth;
        }
    }
    return nDeepest;
}

// Qt's parser takes up to 1024 levels, two of its frames each: deeper
// answers would put its entry past the frames kept, and past this depth
// they exercise Qt's parser alone.
const int kMaxJsonDepth = 100;

} // namespace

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
    if (jsonDepth(aBodies.value(2)) <= kMaxJsonDepth)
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
