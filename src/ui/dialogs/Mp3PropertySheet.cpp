/*
 * Shows the tags of one or more records in a dialog, writes back what the user changed and tells
 * the caller how much to refresh. RunPropertiesSheet drives it: a record becomes page values, the
 * page fills its boxes from them, and OK passes through Validate before the values are read back.
 * Each record is then compared with the page on its own, so that fields equal to what it already
 * has are blanked before the write. The page remembers the values it was given, and Validate
 * measures the user's edits against them, so SetValues comes first. Values taken before and after
 * the write decide between rebuilding the index and refreshing the list.
 */
#include "ui/dialogs/Mp3PropertySheet.h"

#include "settings/Settings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "audio/AudioFile.h"
#include "audio/AudioOptions.h"
#include "audio/GenreTable.h"
#include "audio/Id3v1Tag.h"
#include "audio/Mp3File.h"
#include "audio/TagWrite.h"
#include "resources/ResourceModule.h"
#include "resources/StringTable.h"
#include "settings/Reporter.h"
#include "ui/CoverPicture.h"
#include "ui/ReadingOrder.h"
#include "ui/dialogs/DialogTexts.h"
#include "ui/dialogs/TagWriteProgress.h"

namespace {

constexpr int kStringWholeNumber = 222;  // "Please enter a whole number from %1 to %2"

// Refuses typing beyond `limit` characters but, unlike a maximum length, keeps a longer text put
// there by the program, so that the sheet can refuse it at OK instead of cutting it silently.
class CLengthValidator : public QValidator {
public:
  CLengthValidator(int limit, QObject* parent) : QValidator(parent), m_nLimit(limit) {}
  State validate(QString& input, int&) const override {
    // A text of exactly `limit` passes. size() counts UTF-16 units, so a character outside the
    // basic plane, such as an emoji, counts as two.
    return input.size() > m_nLimit ? Invalid : Acceptable;
  }

private:
  int m_nLimit;
};

// A box of the page; `limit` 0 for none (where edits reach ID3v2 tags, which hold any text).
QLineEdit* MakeEdit(int limit, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // The box is the validator's parent and deletes it.
  if (limit > 0) edit->setValidator(new CLengthValidator(limit, edit));
  return edit;
}

// Null options count as not writing ID3v2, so the length limits then apply.
bool WritesId3v2(const CAudioOptions* options) {
  return options != nullptr && options->WriteId3v2();
}

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

}  // namespace

CMp3PropertyValues PropertyValuesFromRecord(const CAudioFile& record) {
  CMp3PropertyValues values;
  values.m_strTitle = record.m_strTitle;
  if (values.m_strTitle.empty()) {
    // The file name is the file system's bytes; the title is text.
    const QString name = QFile::decodeName(QByteArray::fromStdString(record.m_strFileName));
    // Drops the last four characters, the room of an extension such as ".mp3": "Song.mp3" gives
    // "Song". A name of four characters or fewer gives an empty title.
    values.m_strTitle = name.size() > 4 ? name.left(name.size() - 4).toStdString() : std::string();
  }
  values.m_strArtist = record.m_strArtist;
  values.m_strAlbum = record.m_strAlbum;
  values.m_strDate = record.m_strDate;
  values.m_strComment = record.m_strComment;
  values.m_nTrack = record.Track();
  values.m_nGenre = record.GetGenreIndex();
  // An MP3 record with a genre text of its own keeps that text, which may be outside the table;
  // any other record gets the table's name for its number.
  values.m_strGenre = record.m_nType == kAudioTypeMp3 && !record.m_strGenre.empty()
                          ? std::string(record.m_strGenre)
                          : std::string(GenreName(values.m_nGenre));
  return values;
}

CTagValues TagValuesFromPage(const CMp3PropertyValues& values) {
  CTagValues tag;
  tag.SetTitle(values.m_strTitle);
  tag.SetArtist(values.m_strArtist);
  tag.SetAlbum(values.m_strAlbum);
  tag.SetDate(values.m_strDate);
  tag.SetComment(values.m_strComment);
  // The genre number must fit a byte. Clamping turns 300 into 255, where the cast alone would wrap
  // it to 44.
  tag.SetGenre(static_cast<std::uint8_t>(std::clamp(values.m_nGenre, 0, 255)), values.m_strGenre);
  tag.SetTrack(values.m_nTrack);
  return tag;
}

// Reduces the page's values to what differs from `record`: a text that is the same is emptied, a
// track becomes -1, and a genre becomes kNoGenre without a name. The title is compared with the
// record's own and not with the shown one. For "Song.mp3" without a title the page holds "Song"
// and the record an empty text, so "Song" stays and is written.
CTagValues TagValuesForRecord(const CMp3PropertyValues& values, const CAudioFile& record) {
  const CMp3PropertyValues shown = PropertyValuesFromRecord(record);
  CMp3PropertyValues changed = values;
  // The title shown for a record without one is its file name: that one is written, as it was.
  if (changed.m_strTitle == record.m_strTitle) changed.m_strTitle.clear();
  if (changed.m_strArtist == shown.m_strArtist) changed.m_strArtist.clear();
  if (changed.m_strAlbum == shown.m_strAlbum) changed.m_strAlbum.clear();
  if (changed.m_strDate == shown.m_strDate) changed.m_strDate.clear();
  if (changed.m_strComment == shown.m_strComment) changed.m_strComment.clear();
  if (changed.m_nTrack == shown.m_nTrack) changed.m_nTrack = -1;
  // The number alone cannot tell two genres apart when both are outside the table, since the page
  // gives each of them kNoGenre; so the names are compared as well. An empty name counts as
  // unchanged because Values() returns the given number without a name when no entry is chosen.
  if (changed.m_nGenre == shown.m_nGenre &&
      (changed.m_strGenre.empty() || changed.m_strGenre == shown.m_strGenre)) {
    changed.m_nGenre = kNoGenre;
    changed.m_strGenre.clear();
  }
  return TagValuesFromPage(changed);
}

CRecordTagWrites WritePropertyTags(QWidget* parent, const std::vector<CAudioFile*>& records,
                                   const CMp3PropertyValues& values, const CStringTable& strings,
                                   IReporter& reporter) {
  // The values are worked out per record, because the same page may match one record and differ
  // from the next. The lambda refers to `values`, so it must not be kept beyond this call.
  return WriteRecordTags(
      parent, records, [&values](const CAudioFile& record) { return TagValuesForRecord(values, record); },
      strings, reporter, EditKind::TagEdit);
}

// Tells whether an edit touches a field the index is built on. The artist counts in any
// organisation; beside it the genre counts under GenreArtist and the album under the others. A new
// album alone thus gives false under GenreArtist and true elsewhere, and a new title, date, track
// or comment gives false in both.
bool PropertiesNeedIndexRebuild(const CMp3PropertyValues& before, const CMp3PropertyValues& after,
                                Organisation organisation) {
  if (after.m_strArtist != before.m_strArtist) return true;
  if (organisation == Organisation::GenreArtist)
    return after.m_nGenre != before.m_nGenre || after.m_strGenre != before.m_strGenre;
  return after.m_strAlbum != before.m_strAlbum;
}

// `before` must hold the values of `records` in the same order, taken before the tags were
// written; the records are read again here for their present values. Entries without a partner in
// the other list are passed over.
bool RecordsNeedIndexRebuild(const std::vector<CMp3PropertyValues>& before,
                             const std::vector<CAudioFile*>& records, Organisation organisation) {
  for (std::size_t i = 0; i < records.size() && i < before.size(); ++i)
    if (PropertiesNeedIndexRebuild(before[i], PropertyValuesFromRecord(*records[i]), organisation))
      return true;
  return false;
}

// --- CMp3PropertyPage1 --------------------------------------------------------------------------

CMp3PropertyPage1::CMp3PropertyPage1(const CStringTable& dialogTexts, const CAudioOptions* options,
                                     QWidget* parent)
    : QWidget(parent), m_pOptions(options) {
  // A limit of 0 means none. The date keeps its limit even where ID3v2 tags are written.
  const int textLimit = WritesId3v2(options) ? 0 : kPropTextLimit;
  m_pTitle = MakeEdit(textLimit, this);
  m_pArtist = MakeEdit(textLimit, this);
  m_pAlbum = MakeEdit(textLimit, this);
  m_pDate = MakeEdit(kPropDateLimit, this);
  m_pComment = MakeEdit(textLimit, this);
  m_pTrack = new QLineEdit(this);
  // The pattern allows an empty box and up to five digits, and refuses a sign. It does not bound
  // the value: the test against kMaxTrack is left to Validate.
  m_pTrack->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_pTrack));
  m_pGenre = new QComboBox(this);
  m_pGenre->setEditable(false);

  // The sorted genre list: the empty entry (148) sorts first.
  std::vector<int> order;
  for (int i = 0; i < kGenreCount; ++i) order.push_back(i);
  const CReadingOrder reading;
  // Sorts genre numbers by their names. The sort is stable, so names that compare equal stay in
  // table order.
  std::stable_sort(order.begin(), order.end(), [&reading](int a, int b) {
    return reading(Text(std::string(GenreName(a))), Text(std::string(GenreName(b))));
  });
  // The genre number travels as the item's data, because a position in the sorted list says
  // nothing about it.
  for (int genre : order) m_pGenre->addItem(Text(std::string(GenreName(genre))), genre);
  m_pGenre->setCurrentIndex(-1);
  m_pDate->setMaximumWidth(m_pDate->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
  m_pTrack->setMaximumWidth(m_pTrack->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);

  auto* form = new QFormLayout(this);
  const auto add = [&](int id, QWidget* field) {
    auto* label = new QLabel(Text(dialogTexts.Get(id)), this);
    // The buddy lets Alt with the label's underlined letter move the focus to the field.
    label->setBuddy(field);
    form->addRow(label, field);
  };
  add(IDC_PROP_TITLE, m_pTitle);
  add(IDC_PROP_ARTIST, m_pArtist);
  add(IDC_PROP_ALBUM, m_pAlbum);
  add(IDC_PROP_DATE, m_pDate);
  add(IDC_PROP_TRACK, m_pTrack);
  add(IDC_PROP_COMMENT, m_pComment);
  add(IDC_PROP_GENRE, m_pGenre);
}

// Finds a text box by its control number. The genre gives null like an unknown number, since it is
// a combo box and not a line edit.
QLineEdit* CMp3PropertyPage1::Edit(int controlId) const {
  switch (controlId) {
    case IDC_PROP_TITLE:
      return m_pTitle;
    case IDC_PROP_ARTIST:
      return m_pArtist;
    case IDC_PROP_ALBUM:
      return m_pAlbum;
    case IDC_PROP_DATE:
      return m_pDate;
    case IDC_PROP_COMMENT:
      return m_pComment;
    case IDC_PROP_TRACK:
      return m_pTrack;
    default:
      return nullptr;
  }
}

void CMp3PropertyPage1::SetValues(const CMp3PropertyValues& values) {
  // Kept as the baseline: Validate lets texts equal to these pass whatever their length, and
  // checks the tags' limits on changed fields alone.
  m_set = values;
  m_pTitle->setText(Text(values.m_strTitle));
  m_pArtist->setText(Text(values.m_strArtist));
  m_pAlbum->setText(Text(values.m_strAlbum));
  m_pDate->setText(Text(values.m_strDate));
  m_pComment->setText(Text(values.m_strComment));
  // A track of 0 shows as an empty box, and a negative one as an empty box that is also disabled.
  // Values() reads the same states back: disabled gives -1, empty gives 0, and "7" gives 7.
  m_pTrack->setText(values.m_nTrack > 0 ? QString::number(values.m_nTrack) : QString());
  m_pTrack->setEnabled(values.m_nTrack >= 0);
  // A text longer than its box (one from an ID3v2 tag) shows its beginning.
  for (QLineEdit* box : {m_pTitle, m_pArtist, m_pAlbum, m_pDate, m_pComment}) box->setCursorPosition(0);
  m_nGenreWithoutEntry = values.m_nGenre;
  int found = -1;
  const QString own = Text(values.m_strGenre);
  if (!values.m_strGenre.empty() && GenreIndexFromNameAnyCase(values.m_strGenre) == kNoGenre) {
    // The file's genre outside the table is shown, in its sorted place, as the record shows it.
    found = m_pGenre->findText(own, Qt::MatchExactly);
    if (found < 0) {
      const CReadingOrder reading;
      // Walks past the entries that sort before the new one. With an empty entry, "Blues" and
      // "Rock" in the list, "Lute" passes "Blues", stops at "Rock" and is inserted at position 2.
      int at = 1;  // after the empty entry
      while (at < m_pGenre->count() && reading(m_pGenre->itemText(at), own)) ++at;
      // The new entry carries kNoGenre as its number, so the text is what identifies it when
      // Values() reads it back.
      m_pGenre->insertItem(at, own, int{kNoGenre});
      found = at;
    }
  } else if (values.m_nGenre >= 0 && values.m_nGenre < kGenreCount) {
    // The first entry, from the top, whose text begins with the genre's name (any case).
    const QString name = Text(std::string(GenreName(values.m_nGenre)));
    for (int i = 0; i < m_pGenre->count() && found < 0; ++i)
      if (m_pGenre->itemText(i).startsWith(name, Qt::CaseInsensitive)) found = i;
  }
  // `found` is still -1 for a number outside the table that comes without a text of its own. No
  // entry is then current, and Values() hands back the number kept in m_nGenreWithoutEntry, so an
  // untouched genre compares as unchanged.
  m_pGenre->setCurrentIndex(found);
}

// Reads the boxes back in the form SetValues takes. Texts are returned as they stand, without
// trimming or a length check, so the result is meant to be used after Validate has passed.
CMp3PropertyValues CMp3PropertyPage1::Values() const {
  CMp3PropertyValues values;
  values.m_strTitle = m_pTitle->text().toStdString();
  values.m_strArtist = m_pArtist->text().toStdString();
  values.m_strAlbum = m_pAlbum->text().toStdString();
  values.m_strDate = m_pDate->text().toStdString();
  values.m_strComment = m_pComment->text().toStdString();
  // Five digits at most: the number fits, and one beyond a track is refused by Validate.
  values.m_nTrack = !m_pTrack->isEnabled() ? -1 : m_pTrack->text().isEmpty() ? 0 : m_pTrack->text().toInt();
  if (m_pGenre->currentIndex() >= 0) {
    values.m_nGenre = m_pGenre->currentData().toInt();
    values.m_strGenre = m_pGenre->currentText().toStdString();
  } else {
    values.m_nGenre = m_nGenreWithoutEntry;
    values.m_strGenre.clear();
  }
  return values;
}

// Checks lengths first, then the track's range, then what the tags can hold, and stops at the
// first failure. A failure fills `message`, puts the focus in the box concerned and selects its
// text, ready to be retyped. On success `message` is left as it was.
bool CMp3PropertyPage1::Validate(std::string& message, const CStringTable& strings) const {
  const int textLimit = WritesId3v2(m_pOptions) ? 0 : kPropTextLimit;
  // The order of this table decides which box is reported when several texts are too long: the
  // album comes first and the date last.
  const struct {
    QLineEdit* box;
    int limit;
    const std::string& set;
  } boxes[] = {{m_pAlbum, textLimit, m_set.m_strAlbum},
               {m_pArtist, textLimit, m_set.m_strArtist},
               {m_pComment, textLimit, m_set.m_strComment},
               {m_pTitle, textLimit, m_set.m_strTitle},
               {m_pDate, kPropDateLimit, m_set.m_strDate}};
  for (const auto& [box, limit, set] : boxes) {
    // Only what the user typed is refused; a text as the file gave it is cut when written.
    if (limit > 0 && box->text().size() > limit && box->text() != Text(set)) {
      message = "Please enter no more than " + std::to_string(limit) + " characters.";
      box->setFocus();
      box->selectAll();
      return false;
    }
  }
  // A disabled or empty track box has no number to check. kMaxTrack itself is still accepted.
  if (m_pTrack->isEnabled() && !m_pTrack->text().isEmpty() && m_pTrack->text().toInt() > kMaxTrack) {
    message = ReplaceArgs(strings.Get(kStringWholeNumber), {"0", std::to_string(kMaxTrack)});
    m_pTrack->setFocus();
    m_pTrack->selectAll();
    return false;
  }
  // Without options there are no rules of the tags to check against.
  if (m_pOptions == nullptr) return true;
  // Where only ID3v1 tags are written, a typed text they cannot hold is told before any file is.
  CTagValues typed;
  const CMp3PropertyValues now = Values();
  // Fields equal to the baseline are left out of `typed`, so a text that was already in the file
  // cannot block OK. The genre is not checked here.
  if (now.m_strTitle != m_set.m_strTitle) typed.SetTitle(now.m_strTitle);
  if (now.m_strArtist != m_set.m_strArtist) typed.SetArtist(now.m_strArtist);
  if (now.m_strAlbum != m_set.m_strAlbum) typed.SetAlbum(now.m_strAlbum);
  if (now.m_strDate != m_set.m_strDate) typed.SetDate(now.m_strDate);
  if (now.m_strComment != m_set.m_strComment) typed.SetComment(now.m_strComment);
  if (now.m_nTrack != m_set.m_nTrack) typed.SetTrack(now.m_nTrack);
  CTagWriteResult refused;
  refused.notHeld = TagValuesNotHeld(typed, *m_pOptions);
  if (refused.notHeld.empty()) return true;
  refused.eError = TagWriteError::NotHeld;
  message = TagWriteMessage(refused, {}, strings);
  const std::pair<FieldId, QLineEdit*> focus[] = {
      {FieldId::Title, m_pTitle}, {FieldId::Artist, m_pArtist},   {FieldId::Album, m_pAlbum},
      {FieldId::Date, m_pDate},   {FieldId::Comment, m_pComment}, {FieldId::Track, m_pTrack}};
  for (const auto& [field, box] : focus) {
    // Several fields may be refused at once; the first of them gets the focus.
    if (field == refused.notHeld.front()) {
      box->setFocus();
      box->selectAll();
    }
  }
  return false;
}

// --- CMp3PropertySheet --------------------------------------------------------------------------

CMp3PropertySheet::CMp3PropertySheet(const CStringTable& strings, const CStringTable& dialogTexts,
                                     IReporter& reporter, QWidget* parent, const CAudioOptions* options)
    : QDialog(parent), m_strings(strings), m_reporter(reporter) {
  setWindowTitle(Text(strings.Get(kStringPropertiesCaption)));
  m_pTabs = new QTabWidget(this);
  m_pPage = new CMp3PropertyPage1(dialogTexts, options, m_pTabs);
  m_pTabs->addTab(m_pPage, Text(dialogTexts.Get(0)));
  QDialogButtonBox* buttons = MakeOkCancelButtons(strings, this);
  // accept() is virtual, so the OK button arrives in this class's override, which validates before
  // the sheet may close.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The cover stands beside the page, shown only for a file that has one.
  m_pCoverColumn = new QWidget(this);
  m_pCover = new QLabel(m_pCoverColumn);
  m_pCover->setObjectName(QStringLiteral("cover"));
  m_pCover->setAlignment(Qt::AlignCenter);
  m_pCover->setMinimumSize(kCoverBox, kCoverBox);
  m_pCoverSize = new QLabel(m_pCoverColumn);
  m_pCoverSize->setObjectName(QStringLiteral("coverSize"));
  m_pCoverSize->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_pCoverSize->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* coverLayout = new QVBoxLayout(m_pCoverColumn);
  // A top margin as high as the tab bar brings the cover level with the page below the tabs.
  coverLayout->setContentsMargins(0, m_pTabs->tabBar()->sizeHint().height(), 0, 0);
  coverLayout->addWidget(m_pCover);
  coverLayout->addWidget(m_pCoverSize);
  coverLayout->addStretch(1);
  m_pCoverColumn->hide();
  auto* top = new QHBoxLayout;
  top->addWidget(m_pTabs, 1);
  top->addWidget(m_pCoverColumn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  // What is typed right after Ctrl+Enter goes into the title, not to the page's tab; the sheet
  // shows with the title selected, so typing replaces it.
  m_pPage->Edit(IDC_PROP_TITLE)->setFocus(Qt::TabFocusReason);
}

// Shows the picture and its size beside the page. A null cover clears both and hides the column,
// so nothing of an earlier cover remains.
void CMp3PropertySheet::ShowCover(const CCover& cover) {
  if (cover.IsNull()) {
    m_pCover->clear();
    m_pCoverSize->clear();
    m_pCoverColumn->hide();
    return;
  }
  QPixmap pixmap = QPixmap::fromImage(cover.image);
  // Without the ratio the image would be drawn too large on a dense screen: at a ratio of 2, an
  // image 400 pixels wide takes up 200 units of the layout.
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  m_pCover->setPixmap(pixmap);
  m_pCoverSize->setText(CoverSizeText(cover, m_strings));
  m_pCoverColumn->show();
}

void CMp3PropertySheet::accept() {
  std::string message;
  if (!m_pPage->Validate(message, m_strings)) {
    m_reporter.ShowMessage(message, IReporter::Icon::Warning);
    // Returning without calling QDialog::accept keeps the sheet open, with the focus where
    // Validate put it.
    return;
  }
  QDialog::accept();
}

// Runs the whole exchange, from filling the page to writing the tags, and blocks until the sheet
// is closed. On Cancel nothing is written and `changes` is left untouched; on OK it receives the
// changes of the write, unless it is null.
PropertiesOutcome RunPropertiesSheet(QWidget* parent, const std::vector<CAudioFile*>& records,
                                     Organisation organisation, const CStringTable& strings,
                                     IReporter& reporter, const IResourceModule* resources,
                                     std::vector<CFileChange>* changes) {
  const CStringTable dialogTexts = LoadDialogTexts(resources, kPropertiesDialog);
  // The first record's options stand for all of them in the page's limits and checks. An empty
  // list gives null, which keeps the text limits and skips the tag check.
  const CAudioOptions* options = records.empty() ? nullptr : &records.front()->Options();
  CMp3PropertySheet sheet(strings, dialogTexts, reporter, parent, options);
  // With several records the page starts from these default values and shows no record's own.
  CMp3PropertyValues start;
  if (records.size() == 1) {
    const CAudioFile& record = *records.front();
    start = PropertyValuesFromRecord(record);
    // Read now, for this sheet alone: covers are in no record and no cache.
    if (record.m_nType == kAudioTypeMp3 && record.IsOnDisk()) {
      // The box is asked for in device pixels, matching the ratio ShowCover sets: at a ratio of 2
      // the cover may be twice kCoverBox in each direction and still fits the label.
      const int box = static_cast<int>(CMp3PropertySheet::kCoverBox * sheet.devicePixelRatioF());
      sheet.ShowCover(LoadCover(record.GetFilePath(), QSize(box, box)));
    }
  }
  sheet.Page().SetValues(start);
  const CMp3PropertyValues before = start;
  if (sheet.exec() != QDialog::Accepted) return PropertiesOutcome::Cancelled;
  const CMp3PropertyValues after = sheet.Page().Values();
  std::vector<CMp3PropertyValues> recordsBefore;
  // Must be taken before the write: RecordsNeedIndexRebuild reads the same records again
  // afterwards, and a later snapshot would show no difference.
  for (const CAudioFile* record : records) recordsBefore.push_back(PropertyValuesFromRecord(*record));
  CRecordTagWrites written = WritePropertyTags(parent, records, after, strings, reporter);
  if (changes != nullptr) *changes = std::move(written.changes);
  // The first test sees what changed on the page, the second what changed in the records
  // themselves. With several records the page's starting values belong to none of them, so the
  // page alone cannot tell. Either one is enough for a rebuild.
  return PropertiesNeedIndexRebuild(before, after, organisation) ||
                 RecordsNeedIndexRebuild(recordsBefore, records, organisation)
             ? PropertiesOutcome::RebuildIndex
             : PropertiesOutcome::RefreshList;
}
