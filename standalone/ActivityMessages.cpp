/*
 * Holds the start-up sentences in one constant table and looks them up by language code.
 * activityMessageFor walks the table from activityMessages once, noting the English row on the way
 * as its fallback.
 */
#include "standalone/ActivityMessages.h"

namespace velmor::standalone
{
const std::array<ActivityMessage, activityMessageCount>& activityMessages()
{
    // Built on the first call; C++ makes that initialisation thread-safe. A row too many does not
    // compile, but a row too few does and leaves null pointers at the end, so activityMessageCount
    // must change with the rows.
    static const std::array<ActivityMessage, activityMessageCount> rows{ {
        { "pl", "Trwa uruchamianie Velmora. Proszę czekać…" },
        { "en", "Starting Velmora. Please wait…" },
        { "de", "Velmora wird gestartet. Bitte warten…" },
        { "es", "Iniciando Velmora. Espera un momento…" },
        { "fr", "Démarrage de Velmora. Veuillez patienter…" },
        { "it", "Avvio di Velmora. Attendere…" },
        { "pt", "Iniciando o Velmora. Aguarde…" },
        { "id", "Memulai Velmora. Mohon tunggu…" },
        { "ja", "Velmora を起動しています。しばらくお待ちください…" },
        { "ko", "Velmora를 시작하는 중입니다. 잠시 기다려 주세요…" },
        { "zh-Hans", "正在启动 Velmora，请稍候…" },
        { "zh-Hant", "正在啟動 Velmora，請稍候…" },
        { "hi", "Velmora शुरू हो रहा है। कृपया प्रतीक्षा करें…" },
        { "ar", "جارٍ تشغيل Velmora. يُرجى الانتظار…" },
        { "ru", "Запуск Velmora. Пожалуйста, подождите…" },
        { "uk", "Запуск Velmora. Зачекайте, будь ласка…" },
        { "tr", "Velmora başlatılıyor. Lütfen bekleyin…" },
        { "cs", "Spouští se Velmora. Čekejte prosím…" },
        { "sk", "Spúšťa sa Velmora. Čakajte, prosím…" },
        { "nl", "Velmora wordt gestart. Een ogenblik geduld…" },
        { "ro", "Se pornește Velmora. Te rugăm să aștepți…" },
        { "hu", "A Velmora indítása folyamatban. Kérjük, várjon…" },
        { "sv", "Startar Velmora. Vänta ett ögonblick…" },
        { "th", "กำลังเริ่ม Velmora โปรดรอสักครู่…" },
        { "vi", "Đang khởi động Velmora. Vui lòng đợi…" },
    } };
    return rows;
}

juce::String activityMessageFor (const juce::String& languageCode)
{
    const auto& rows = activityMessages();
    const ActivityMessage* english = nullptr;
    for (const auto& row : rows)
    {
        // The sentences hold characters beyond ASCII, so they must go through fromUTF8 rather than
        // String's plain char constructor.
        if (languageCode == row.languageCode)
            return juce::String::fromUTF8 (row.sentence);
        if (juce::String (row.languageCode) == "en")
            english = &row;
    }
    // Reached for a code such as "pt-BR", which does not equal "pt". The pointer is set only
    // because the table has an "en" row; without that row this would dereference null.
    return juce::String::fromUTF8 (english->sentence);
}
} // namespace velmor::standalone
