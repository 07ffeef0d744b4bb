#include <QtTest>

#include <QBuffer>
#include <QLabel>
#include <QMenuBar>
#include <QMovie>
#include <QProcess>
#include <QResource>
#include <QTabWidget>
#include <QTemporaryDir>

#include <fstream>

#include "platform/Profile.h"
#include "resources/MenuResource.h"
#include "resources/ResourceModule.h"
#include "settings/Reporter.h"
#include "support/BundleBuilder.h"
#include "ui/MelodromeApp.h"
#include "ui/PluginModule.h"
#include "ui/ResourcePictures.h"
#include "ui/dialogs/Mp3PropertySheet.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWindow.h"

using bundle_test::BuildBundle;
using bundle_test::CBundleEntry;

namespace {

// The Plugins folder is looked for beside the program's binary, so the tests that use this path
// need the program and its English plug-in built first.
QString EnglishBundlePath() {
  return QFileInfo(QStringLiteral(MELODROME_PROGRAM)).absolutePath() + QStringLiteral("/Plugins/English.rcc");
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool WriteFile(const QString& path, const std::string& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

// One colour fills the whole strip, so a test can look at any pixel of it.
std::string Png(QColor colour) {
  QImage image(128, 16, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Builds a string table of one number, a tab and a text per line. The numbers 1000 to 1003 carry
// name, version, credits and clip. Further lines go in unchanged, so more has to bring its own
// line ends.
std::string Identity(const std::string& version, const std::string& more = {},
                     const std::string& clip = "NONE") {
  return "1000\tTest look\n1001\t" + version + "\n1002\tBy the tests\n1003\t" + clip + "\n" + more;
}

// A small accepted plug-in: a text, a menu and a picture of its own.
std::vector<CBundleEntry> SmallPlugin(const std::string& version) {
  // This is the only string table in the bundle, and the tests load it for French as well as for
  // English. String 192 is a colour, which the application test finds again as the highlight
  // colour.
  return {{"strings/1033.txt", Identity(version, "112\tWhere\n192\t00ff00\n57344\tLook\n")},
          {"menus/128.txt", "popup\t&Plugged\n\titem\t57665\t0\t&Out\nend\n"},
          {"bitmaps/160.png", Png(Qt::green)}};
}

// The commands of every item of `items`, depth first, with 0 for separators and -1 for submenus.
std::vector<int> Shape(const std::vector<CMenuItem>& items) {
  // Texts are left out on purpose, so a menu and its translation give the same list. The menu of
  // SmallPlugin, one submenu with one item, gives -1, 57665.
  std::vector<int> shape;
  for (const CMenuItem& item : items) {
    shape.push_back(item.m_kind == CMenuItem::Kind::Popup       ? -1
                    : item.m_kind == CMenuItem::Kind::Separator ? 0
                                                                : item.m_nCommand);
    const std::vector<int> inner = Shape(item.m_items);
    shape.insert(shape.end(), inner.begin(), inner.end());
  }
  return shape;
}

QStringList DumpTexts(const QString& folder, const QString& lang, const QString& plugin) {
  // A cache of another version in the start folder makes the start-up show message 183.
  QDir(folder).mkpath("music");
  // The literal is in two parts because a hex escape takes in all hex digits that follow: written
  // as one, the C, A and C of CACHE would become part of the escape. The first byte, 9, equals the
  // number of characters after it.
  WriteFile(folder + "/music/mp3cache.tdx", std::string("\x09"
                                                        "CACHEV300"));
  CProfile profile;
  profile.SetString("MP3", "FilePath", (folder + "/music").toStdString());
  profile.SetString("Setup", "Plugin", plugin.toStdString());
  profile.Save((folder + "/melodrome.ini").toStdString());
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Profile and cache both lie in the given folder, so the run neither reads nor changes those of
  // the user.
  environment.insert("MELODROME_INI", folder + "/melodrome.ini");
  environment.insert("XDG_CACHE_HOME", folder + "/cache");
  environment.insert("LANG", lang);
  // LC_ALL and LC_MESSAGES take precedence over LANG. Left in place, they would let the locale of
  // the machine decide the language instead of the test.
  environment.remove("LC_ALL");
  environment.remove("LC_MESSAGES");
  program.setProcessEnvironment(environment);
  program.start(MELODROME_PROGRAM, {"--dump-texts", "-Automation"});
  // A run that does not end within a minute gives an empty list, so the callers fail on the first
  // line they look for.
  if (!program.waitForFinished(60000)) return {};
  // Each remaining line is one text, a kind and the text parted by a tab, as in the lines the
  // caller expects.
  return QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class PluginsTest : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void pluginInformation_data();
  void pluginInformation();
  void loadAtStartUp();
  void acceptedBundleGivesEveryResourceWithNoFallback();
  void releasedBundleIsGone();
  void compressedSizesAreNotTrusted();
  void damagedBundlesNeverCrash();
  void englishBundleCoversTheProgram();
  void propertiesPageTakesItsTextsFromTheModule();
  void programWithPlugins();
  void languageFollowsTheLocale_data();
  void languageFollowsTheLocale();
};

void PluginsTest::pluginInformation_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("isBundle");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("version");
  const auto bundle = [](const std::vector<CBundleEntry>& entries) {
    return QByteArray::fromStdString(BuildBundle(entries));
  };
  // These versions pass the rule and the next group fails it. 3.0.9 lies just below the lowest
  // accepted one, and 10.0 is refused although it is the greater number.
  for (const char* version : {"3.1.0", "3.2", "4.0"})
    QTest::newRow(version) << bundle(SmallPlugin(version)) << true << true << version;
  for (const char* version : {"3.0.9", "10.0"})
    QTest::newRow(version) << bundle(SmallPlugin(version)) << true << false << version;
  QTest::newRow("French table only") << bundle({{"strings/1036.txt", Identity("3.1.0")}}) << true << true
                                     << "3.1.0";
  // Without a version the file is still a readable bundle, so it yields a candidate that is not
  // accepted. That differs from the files below, which yield no candidate at all.
  QTest::newRow("no string 1001") << bundle({{"strings/1033.txt", "1000\tNameless\n"}}) << true << false
                                  << "";
  QTest::newRow("no string table") << bundle({{"menus/128.txt", "popup\tX\nend\n"}}) << true << false << "";
  QTest::newRow("empty file") << QByteArray() << false << false << "";
  QTest::newRow("not a bundle") << QByteArray("GIF89a and then some bytes of a picture") << false << false
                                << "";
  const QByteArray english = QByteArray::fromStdString(ReadAll(EnglishBundlePath()));
  // The cuts fall within the first bytes, one byte short of a 24-byte header, in the middle and
  // one byte before the end. Even the last has to be refused, as its missing byte belongs to
  // something the bundle refers to.
  for (qsizetype length : {qsizetype(4), qsizetype(23), english.size() / 2, english.size() - 1})
    QTest::newRow(qPrintable(QString("English cut at %1").arg(length)))
        << english.left(length) << false << false << "";
}

// "Read plug-in information" for one file: its strings 1000 to 1002 and the version rule.
void PluginsTest::pluginInformation() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, isBundle);
  QFETCH(bool, accepted);
  QFETCH(QString, version);
  QTemporaryDir dir;
  const QString path = dir.filePath("Look.rcc");
  QVERIFY(WriteFile(path, bytes.toStdString()));
  // There are three outcomes: no value for a file that is no bundle, a value that is not accepted
  // for a wrong or missing version, and an accepted one.
  const std::optional<CPluginCandidate> candidate =
      ReadPluginInformation(path.toStdString(), Language::English);
  QCOMPARE(candidate.has_value(), isBundle);
  if (!candidate) return;
  QCOMPARE(candidate->m_bAccepted, accepted);
  QCOMPARE(QString::fromStdString(candidate->m_info.m_strVersion), version);
  QCOMPARE(candidate->m_info.m_strFile, std::string("Look.rcc"));
  // The rows with an empty version have no credits either, so there is nothing to compare.
  if (!version.isEmpty()) QCOMPARE(candidate->m_info.m_strCredits, std::string("By the tests"));
}

// Start-up step 3, and the options page's list: only accepted bundles count.
void PluginsTest::loadAtStartUp() {
  QTemporaryDir dir;
  // Ends in a slash, while one call below passes the folder without it; both forms have to find
  // the plug-in.
  const std::string folder = dir.path().toStdString() + "/";
  QVERIFY(WriteFile(dir.filePath("New.rcc"), BuildBundle(SmallPlugin("3.1.0"))));
  // This file fails by its version. The others fail by a cut after 100 bytes, by an extension that
  // is not .rcc, and by being a folder.
  QVERIFY(WriteFile(dir.filePath("Old.RCC"), BuildBundle(SmallPlugin("3.0.9"))));
  QVERIFY(WriteFile(dir.filePath("Broken.rcc"), BuildBundle(SmallPlugin("3.1.0")).substr(0, 100)));
  QVERIFY(WriteFile(dir.filePath("Other.txt"), BuildBundle(SmallPlugin("3.1.0"))));
  QVERIFY(QDir(dir.path()).mkdir("Folder.rcc"));

  const std::unique_ptr<IResourceModule> module = LoadResourcePlugin(folder, "New.rcc", Language::French);
  QVERIFY(module != nullptr);
  QCOMPARE(module->Name(), std::string("New.rcc"));
  QVERIFY(LoadResourcePlugin(dir.path().toStdString(), "New.rcc", Language::English) != nullptr);
  // Each refusal is a null module and no error. The empty name and < None > are settings without a
  // plug-in, the rest are names that lead to nothing usable.
  for (const char* refused : {"", "Old.RCC", "Broken.rcc", "Missing.rcc", "< None >", "Folder.rcc"})
    QVERIFY2(LoadResourcePlugin(folder, refused, Language::English) == nullptr, refused);

  const std::vector<CPluginInfo> listed = ListPlugins(folder, Language::English);
  // Five entries lie in the folder, and only New.rcc is both a readable bundle with the right
  // extension and of an accepted version.
  QCOMPARE(listed.size(), std::size_t{1});
  QCOMPARE(listed[0], (CPluginInfo{"Test look", "New.rcc", "3.1.0", "By the tests"}));
  // A folder that does not exist counts as one without plug-ins.
  QVERIFY(ListPlugins(folder + "missing/", Language::English).empty());
}

// Once accepted, a text, a menu caption and a picture come from the bundle; what it lacks is
// empty, never the program's own.
void PluginsTest::acceptedBundleGivesEveryResourceWithNoFallback() {
  QTemporaryDir dir;
  QVERIFY(WriteFile(dir.filePath("New.rcc"), BuildBundle(SmallPlugin("3.1.0"))));
  const std::unique_ptr<IResourceModule> module =
      LoadResourcePlugin(dir.path().toStdString() + "/", "New.rcc", Language::French);
  QVERIFY(module != nullptr);
  // French is asked for, but the bundle has only the table 1033, so its texts are used whatever
  // the language.
  const CStringTable strings = LoadStringTable(*module, Language::French);
  QCOMPARE(strings.Get(112), std::string("Where"));
  QCOMPARE(strings.Get(113), std::string());  // the program's "Jouer" is not taken
  const std::optional<CMenuResource> menu = LoadMenu(*module, 128);
  QVERIFY(menu.has_value() && menu->FirstPopup() != nullptr);
  QCOMPARE(menu->FirstPopup()->m_strText, std::string("&Plugged"));
  // A missing resource shows itself by its kind: no value for a menu, a table of size 0 for a
  // dialog, and a null picture or icon.
  QVERIFY(!LoadMenu(*module, 141).has_value());
  QVERIFY(LoadDialogTexts(*module, 103).Size() == 0);
  const QPixmap strip = LoadBitmap(*module, 160, 1.0);
  QVERIFY(!strip.isNull());
  QCOMPARE(strip.toImage().pixelColor(3, 3), QColor(Qt::green));
  QVERIFY(LoadBitmap(*module, 146, 1.0).isNull());
  QVERIFY(LoadIcon(*module, 128).isNull());
  QVERIFY(!module->ReadFile("bitmaps").has_value());  // a folder is no file
}

// The bundle is released with its module: nothing of it can be opened afterwards.
void PluginsTest::releasedBundleIsGone() {
  QTemporaryDir dir;
  QVERIFY(WriteFile(dir.filePath("New.rcc"), BuildBundle(SmallPlugin("3.1.0"))));
  std::unique_ptr<CPluginModule> module = CPluginModule::Open(dir.filePath("New.rcc").toStdString());
  QVERIFY(module != nullptr);
  // Copied before the module goes, since the path cannot be asked for afterwards.
  const QString root = module->Root();
  // Proves that the path is right while the module lives; without this the checks after the
  // release would pass for a misspelt path too.
  QVERIFY(QResource(root + "/strings/1033.txt").isValid());
  module.reset();
  QVERIFY(!QResource(root + "/strings/1033.txt").isValid());
  QVERIFY(!QFile::exists(root + "/menus/128.txt"));
}

// A compressed file that declares more bytes than it holds gives what it holds (Qt's file engine
// would read on to the declared size).
void PluginsTest::compressedSizesAreNotTrusted() {
  // qCompress puts the unpacked length in front as four bytes, highest first. The text has 22
  // bytes, so the honest length is 22.
  QByteArray packed = qCompress(QByteArray("1001\t3.1.0\n112\tPacked\n"));
  QByteArray lying = packed;
  // Sets the third of the four length bytes, which adds 16 times 256: the declared length becomes
  // 4096 plus 22, or 4118, while the packed data still unpacks to 22 bytes.
  lying[2] = 0x10;  // declares 4 KiB and more
  QTemporaryDir dir;
  // The trailing 1 marks an entry as compressed. Both are packed, so the honest one shows that
  // unpacking works and the other one tests the limit.
  QVERIFY(WriteFile(dir.filePath("Z.rcc"), BuildBundle({{"strings/1033.txt", packed.toStdString(), 1},
                                                        {"menus/128.txt", lying.toStdString(), 1}})));
  const std::unique_ptr<CPluginModule> module = CPluginModule::Open(dir.filePath("Z.rcc").toStdString());
  QVERIFY(module != nullptr);
  QCOMPARE(LoadStringTable(*module, Language::English).Get(112), std::string("Packed"));
  const std::optional<std::string> menu = module->ReadFile("menus/128.txt");
  // The module may refuse the file or return what is there. The 22 real bytes fit the limit, the
  // 4118 declared ones do not.
  QVERIFY(!menu.has_value() || menu->size() <= 23);
}

// Every byte of a small bundle's header, names and tree changed in turn: whatever passes the
// check is read by Qt without a crash, and an accepted one still answers every look-up.
void PluginsTest::damagedBundlesNeverCrash() {
  const std::string sound = BuildBundle({{"strings/1033.txt", Identity("3.1.0", "112\tWhere\n")},
                                         {"menus/128.txt", "popup\t&P\nend\n"},
                                         {"dialogs/103.txt", "0\tPage\n"}});
  const std::size_t payloadEnd = bundle_test::Get32(sound, 16);  // the names follow the payloads
  QTemporaryDir dir;
  const QString path = dir.filePath("M.rcc");
  int opened = 0;
  for (std::size_t at = 0; at < sound.size(); ++at) {
    // The header takes the first 24 bytes and the payloads follow up to the names. Payload bytes
    // are skipped because changing them would test the texts and not the structure that Qt walks
    // through.
    if (at >= 24 && at < payloadEnd) continue;
    for (unsigned char value : {0x00, 0x01, 0x7F, 0xFF}) {
      std::string bytes = sound;
      // The byte already has this value, so the bundle would be unchanged and would say nothing
      // about damage.
      if (static_cast<unsigned char>(bytes[at]) == value) continue;
      bytes[at] = static_cast<char>(value);
      QVERIFY(WriteFile(path, bytes));
      // The module ends with each round, so the bundle is released before the next round writes
      // over the same file.
      const std::unique_ptr<CPluginModule> module = CPluginModule::Open(path.toStdString());
      if (!module) continue;
      ++opened;
      // The results of these look-ups do not matter, as a damaged bundle may have lost anything;
      // the calls only have to return.
      LoadStringTable(*module, Language::English);
      LoadMenu(*module, 128);
      LoadDialogTexts(*module, 103);
      module->ReadFile("bitmaps/160.png");
      // Listing the folders makes Qt follow the child offsets and names of the tree, which reading
      // by a known path touches only in part.
      QDir(module->Root()).entryList();
      QDir(module->Root() + "/menus").entryList();
    }
  }
  // Without one opened bundle the loop would have tried only the refusal and none of the look-ups.
  QVERIFY(opened > 0);  // changed hashes, times and locales are harmless
}

// The English plug-in built with the program: accepted, and an English counterpart of every
// menu (same items and commands) and dialog (same control numbers) of the program's own, every
// text of the program's English table, and every picture.
void PluginsTest::englishBundleCoversTheProgram() {
  // Asked for in French on purpose: the plug-in has to give its English texts whatever the
  // language of the program.
  const std::optional<CPluginCandidate> candidate =
      ReadPluginInformation(EnglishBundlePath().toStdString(), Language::French);
  QVERIFY2(candidate.has_value(), qPrintable(EnglishBundlePath()));
  QVERIFY(candidate->m_bAccepted);
  QCOMPARE(candidate->m_info.m_strName, std::string("English"));
  QCOMPARE(candidate->m_info.m_strVersion, std::string("3.1.0"));
  const std::unique_ptr<CPluginModule> english = CPluginModule::Open(EnglishBundlePath().toStdString());
  QVERIFY(english != nullptr);
  const CBuiltInResourceModule own(Language::French);
  const QString resources = QStringLiteral(MELODROME_SOURCE_DIR "/resources/");

  for (const QString& file : QDir(resources + "menus").entryList({"*.txt"}, QDir::Files)) {
    const std::string path = ("menus/" + file).toStdString();
    if (file.startsWith("accel")) {
      // Accelerator files hold no text to translate, so they have to be equal byte for byte. Their
      // names are no numbers, so they could not go through LoadMenu either.
      QCOMPARE(english->ReadFile(path), own.ReadFile(path));
      continue;
    }
    // The part before the first dot is the number, so 128.txt gives 128.
    const int id = file.section('.', 0, 0).toInt();
    const std::optional<CMenuResource> theirs = LoadMenu(*english, id);
    const std::optional<CMenuResource> ours = LoadMenu(own, id);
    QVERIFY2(theirs.has_value(), qPrintable(file));
    QVERIFY(ours.has_value());
    // Captions differ between the languages, so only the order of items, separators and submenus
    // and their commands are compared.
    QCOMPARE(Shape(theirs->m_items), Shape(ours->m_items));
  }
  const std::optional<CMenuResource> main = LoadMenu(*english, 128);
  QCOMPARE(main->m_items.front().m_strText, std::string("&File"));
  QCOMPARE(main->FindCommand(32773)->m_strText, std::string("P&roperties...\tCtrl+Enter"));

  for (const QString& file : QDir(resources + "dialogs").entryList({"*.txt"}, QDir::Files)) {
    const int id = file.section('.', 0, 0).toInt();
    const CStringTable theirs = LoadDialogTexts(*english, id);
    const CStringTable ours = LoadDialogTexts(own, id);
    // Equal sizes, together with the loop that finds each of the program's numbers in the plug-in,
    // leave no room for an extra number on either side.
    QVERIFY2(theirs.Size() == ours.Size(), qPrintable(file));
    // The loop tries all 16-bit numbers, as the tables are only asked here for one number at a
    // time.
    for (int control = 0; control < 65536; ++control) {
      if (ours.Has(control))
        QVERIFY2(theirs.Has(control), qPrintable(QString("%1: %2").arg(file).arg(control)));
    }
  }
  QCOMPARE(LoadDialogTexts(*english, 103).Get(0), std::string("ID3 tag"));

  const CStringTable theirs = LoadStringTable(*english, Language::French);
  const CStringTable ours = BuiltInStringTable(Language::English);
  for (int id = 0; id < 65536; ++id) {
    // Strings 1000 to 1002 name the plug-in itself, so they are not expected to match the
    // program's own.
    if (!ours.Has(id) || (id >= 1000 && id <= 1002)) continue;
    QVERIFY2(theirs.Get(id) == ours.Get(id), qPrintable(QString::number(id)));
  }
  QCOMPARE(theirs.Get(1003), std::string("NONE"));

  for (const char* folder : {"bitmaps", "icons"}) {
    for (const QString& file : QDir(resources + folder).entryList({"*.png"}, QDir::Files)) {
      const std::string path = std::string(folder) + "/" + file.toStdString();
      // Pictures are language neutral and are compared as file contents. This also fails when the
      // plug-in lacks one, as no value differs from a value.
      QVERIFY2(english->ReadFile(path) == own.ReadFile(path), path.c_str());
    }
  }
}

// The properties sheet as the program opens it: its page caption and labels are dialog 103 of
// the current module.
void PluginsTest::propertiesPageTakesItsTextsFromTheModule() {
  const std::unique_ptr<CPluginModule> english = CPluginModule::Open(EnglishBundlePath().toStdString());
  QVERIFY(english != nullptr);
  const CStringTable strings = LoadStringTable(*english, Language::French);
  CSilentReporter reporter;
  QStringList seen;
  QTimer::singleShot(0, [&seen] {
    auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (sheet == nullptr) return;
    seen << sheet->windowTitle();
    if (const QTabWidget* tabs = sheet->findChild<QTabWidget*>()) seen << tabs->tabText(0);
    for (const QLabel* label : sheet->findChildren<QLabel*>()) seen << label->text();
    sheet->reject();
  });
  QCOMPARE(RunPropertiesSheet(nullptr, {}, Organisation::ArtistAlbum, strings, reporter, english.get()),
           PropertiesOutcome::Cancelled);
  for (const char* text : {"Properties", "ID3 tag", "&Title:", "A&rtist:", "&Year:", "&Genre:"})
    QVERIFY2(seen.contains(text), qPrintable(seen.join('|')));
}

// The application object on a plug-in folder: the English plug-in makes the window English;
// a plug-in lacking most resources still starts; its clip (string 1003) and its colours are used.
void PluginsTest::programWithPlugins() {
  QTemporaryDir dir;
  QVERIFY(QDir(dir.path()).mkpath("Plugins"));
  QVERIFY(QDir(dir.path()).mkpath("music"));
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  // Kept so that the locale of the process can be put back at the end; the application objects
  // read it from the environment.
  const QByteArray lang = qgetenv("LANG");
  qputenv("LANG", "fr_FR.UTF-8");
  QVERIFY(QFile::copy(EnglishBundlePath(), dir.filePath("Plugins/English.rcc")));
  QVERIFY(
      QFile::copy(MELODROME_SOURCE_DIR "/resources/animation/166.gif", dir.filePath("Plugins/intro.gif")));
  std::vector<CBundleEntry> sparse = SmallPlugin("4.0");
  // Replaces the string table with one that names the clip intro.gif and leaves out almost all
  // texts, to see the program start on a plug-in full of gaps.
  sparse[0].m_strData = Identity("4.0", "112\tWhere\n192\t00ff00\n", "intro.gif");
  QVERIFY(WriteFile(dir.filePath("Plugins/Sparse.rcc"), BuildBundle(sparse)));

  struct CRun {
    const char* m_szPlugin;
    QString m_strFirstMenu;
    QString m_strAddressLabel;
    bool m_bOwnClip;  // the plug-in's clip intro.gif plays
  };
  // The order counts: the third run removes intro.gif, so the run that plays it has to come
  // before. The last run shows that nothing of a plug-in stays behind in the process.
  const CRun runs[] = {{"English.rcc", "&File", "Address", false},
                       {"Sparse.rcc", "&Plugged", "Where", true},
                       {"Sparse.rcc", "&Plugged", "Where", false},  // its clip file removed
                       {"< None >", "&Fichier", "Adresse", false}};
  for (const CRun& run : runs) {
    const bool sparse = std::string(run.m_szPlugin) == "Sparse.rcc";
    if (sparse && !run.m_bOwnClip) QVERIFY(QFile::remove(dir.filePath("Plugins/intro.gif")));
    const std::string ini = dir.filePath("melodrome.ini").toStdString();
    CProfile profile;
    profile.SetString("MP3", "FilePath", dir.filePath("music").toStdString());
    // The plug-ins are looked for in the Plugins folder below this path, so the run does not
    // depend on where the program is installed.
    profile.SetString("Setup", "InstallPath", dir.path().toStdString());
    profile.SetString("Setup", "Plugin", run.m_szPlugin);
    QVERIFY(profile.Save(ini));
    // A new application object for each run, made after the profile is saved, because it reads the
    // profile from this path.
    CMelodromeApp app(ini);
    QVERIFY(app.InitInstance({"/Automation"}));
    CMainFrame* frame = app.Frame();
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->menuBar()->actions().value(0)->text(), run.m_strFirstMenu);
    bool labelSeen = false;
    for (const QLabel* label : frame->findChildren<QLabel*>())
      labelSeen |= label->text() == run.m_strAddressLabel;
    QVERIFY2(labelSeen, run.m_szPlugin);
    const QLabel* clip = frame->findChild<QLabel*>("searchAnimation");
    // Valid in each run: a clip has to be loaded whether it comes from the plug-in or from the
    // program.
    QVERIFY(clip != nullptr && clip->movie() != nullptr && clip->movie()->isValid());
    if (run.m_bOwnClip)
      QCOMPARE(clip->movie()->fileName(), dir.filePath("Plugins/intro.gif"));
    else
      QVERIFY(clip->movie()->fileName().startsWith(":/melodrome/"));
    if (sparse) {
      // The text 00ff00 of string 192 gives the parts 0, 255 and 0.
      QCOMPARE(app.Settings().HighlightColor, (CRgbColor{0x00, 0xFF, 0x00}));
      // The bundle has no string 105. The empty text shows that the program's own one does not
      // fill the gap.
      QCOMPARE(app.Strings().Get(105), std::string());
    } else {
      QCOMPARE(app.Settings().HighlightColor, CAppSettings::kDefaultHighlightColor);
    }
    // The window closes before ExitInstance ends the application, and both happen before the
    // object goes at the end of the round.
    frame->close();
    app.ExitInstance();
  }
  // The splash switch belongs to the class and not to an application object, so its value outlives
  // the runs and is set here for whatever comes next.
  CSplashWindow::EnableSplash(true);
  qputenv("LANG", lang);
}

void PluginsTest::languageFollowsTheLocale_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("plugin");
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("heading");
  QTest::addColumn<QString>("message");
  // The message holds a backslash and an n, not a line break: the dump writes one text per line,
  // so a real break would split the message into two.
  QTest::newRow("French") << "fr_FR.UTF-8"
                          << ""
                          << "&Fichier"
                          << "Adresse"
                          << "Titre"
                          << "La version de votre fichier cache n'est plus valide !\\nCliquer sur OK pour le "
                             "réactualiser..";
  QTest::newRow("English") << "en_US.UTF-8"
                           << ""
                           << "&File"
                           << "Address"
                           << "Title"
                           << "Cache file version is too old ! Press OK to rebuild it.";
  // The locale is French, but each expected text is English, the cache message too: a plug-in
  // outranks the locale.
  QTest::newRow("French with the English plug-in")
      << "fr_FR.UTF-8"
      << "English.rcc"
      << "&File"
      << "Address"
      << "Title"
      << "Cache file version is too old ! Press OK to rebuild it.";
}

// The real program under a locale: the string tables, the menus and the dialogs follow it, unless
// a plug-in brings its own.
void PluginsTest::languageFollowsTheLocale() {
  QFETCH(QString, lang);
  QFETCH(QString, plugin);
  QFETCH(QString, menu);
  QFETCH(QString, label);
  QFETCH(QString, heading);
  QFETCH(QString, message);
  QTemporaryDir dir;
  const QStringList lines = DumpTexts(dir.path(), lang, plugin);
  // On a failure all lines of the dump are shown, which tells a wrong language from a program that
  // did not start.
  QVERIFY2(lines.contains("menu\t" + menu), qPrintable(lines.join('|')));
  QVERIFY(lines.contains("label\t" + label));
  QVERIFY(lines.contains("heading\t" + heading));
  QVERIFY2(lines.contains("message\t" + message), qPrintable(lines.join('|')));
}

QTEST_MAIN(PluginsTest)
#include "Plugins_test.moc"
