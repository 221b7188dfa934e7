// One multi-master variable line, with or without its address bytes,
// through the variable record's reader.

#include "FuzzSupport.h"
#include "devices/Variable.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray aLine(reinterpret_cast<const char *>(data), int(size));
    Variable aVariable(QStringLiteral("Old.Name"));
    const bool bTaken = aVariable.parseByteArray(aLine);
    if (!bTaken) {
        // A refused line leaves the record as it was.
        FUZZ_CHECK(aVariable.prefix() == QLatin1String("Old.Name"));
        FUZZ_CHECK(aVariable.getOperator().isNull());
    } else {
        FUZZ_CHECK(aVariable.prefix() == aVariable.prefix().trimmed());
        FUZZ_CHECK(aVariable.value() == aVariable.value().trimmed());
        FUZZ_CHECK(!aVariable.value().isNull());
        if (aVariable.getOperator() != QLatin1Char('=')) {
            // A marked line keeps none of its marks and no value.
            FUZZ_CHECK(aVariable.value().isEmpty());
            FUZZ_CHECK(!aVariable.prefix().contains(QLatin1Char('?')));
            FUZZ_CHECK(!aVariable.prefix().contains(QLatin1Char('-')));
            FUZZ_CHECK(!aVariable.prefix().contains(QLatin1Char('+')));
        }
    }
    FUZZ_CHECK(aVariable.stringValue() == aVariable.prefix() + QLatin1Char('=') + aVariable.value());

    Variable aCopy(&aVariable);
    FUZZ_CHECK(aCopy.prefix() == aVariable.prefix() && aCopy.value() == aVariable.value());
    FUZZ_CHECK(aCopy.getOperator().isNull());
    aCopy.setVariablePrefix(QStringLiteral("P"));
    FUZZ_CHECK(aCopy.prefix().startsWith(QLatin1String("P.")));
    aCopy.valueWithSuffix();
    return 0;
}
