#pragma once
// Report templates: pages, the bands on them and the objects in the bands, read from and written to an
// XML format of our own. A template is data only: it never runs scripts. Lengths are in mm, font sizes
// and line widths in pt, colours "#rrggbb" (or a colour name), flags "true"/"false".
//
//   <report name="Liste">
//     <page size="A4" orientation="portrait" left="15" top="10" right="10" bottom="10">
//                                  size: A3, A4, A5, Letter, Legal; or width="..." height="..." (portrait)
//       <band type="title|pageHeader|pageFooter|masterData|groupHeader|groupFooter|child|summary"
//             name="Kopf" height="8"  the band's design height; it grows with stretched objects
//             source="Schueler"       masterData: the row source it runs over; without one it prints
//             rows="1"                rows times (default 1)
//             condition="[Schueler.Klasse]"   groupHeader: a new group starts when this text changes;
//             repeat="true"           repeated below the page header of every further page of the group
//             keepWithData="true"     never left alone at the bottom of a page
//             newPage="true"          every group but the first starts on a new page
//             split="true"            may be split across pages (a band taller than a page always is)
//             firstPage="false"       pageHeader, pageFooter: not on the first page
//             lastPage="false"        pageFooter: not on the last page
//             child="Anhang">         the child band printed right after this one
//         <text name="Feld" tag="" x="0" y="0" width="40" height="6"
//               font="Liberation Sans" size="10" bold="true" italic="true" underline="true"
//               align="left|center|right|justify" valign="top|center|bottom" wrap="true"
//               color="#000000" fill="#ffffff" padding="0.5"
//               frame="all|left,top,right,bottom" frameWidth="0.5" frameColor="#000000"
//               stretch="none|grow|max"
//               shift="true"          moves down as far as the stretched texts above it grow
//               valueMarkup="true"    <b>, <i>, <u> in the filled values format the text as well
//           >Name: <b>[Schueler.Name]</b>, Seite [PAGE#] von [TOTALPAGES#]</text>
//         <line x="0" y="5" width="185" height="0" lineWidth="0.5" color="#000000"/>
//         <shape kind="rectangle|ellipse" x="0" y="0" width="20" height="10" lineWidth="0.5" color="#000000" fill=""/>
//         <picture x="0" y="0" width="30" height="40" file=":/ICON/KLW.svg"/>   or field="Schueler.Foto";
//                  keepAspect="true" center="true"
//         <checkbox name="" tag="Versetzt" x="0" y="0" width="4" height="4" checked="[Schueler.Versetzt]"/>
//       </band>
//     </page>
//   </report>
//
// Text content is taken as it stands (line breaks included); <b>, <i> and <u> inside it (written as
// elements or escaped) mark bold, italic and underlined parts. Expressions in brackets are filled when
// the report is prepared: [Group.Name] and [Name] through the caller's resolver or a row source's
// field; by the engine [PAGE#] and [TOTALPAGES#] (over all appended reports), [REPORTPAGE#] and
// [REPORTPAGES#] (within the one report the page belongs to, so a head "Seite [REPORTPAGE#]" on the
// further pages counts from 2 for each pupil), [LINE#] (the data row's number from 1, counted anew in
// each group), and the totals [SUM(Group.Name)], [AVG(...)],
// [MIN(...)], [MAX(...)] and [COUNT()] over the rows of the group (in a group footer), of the page (in
// the page footer) or of all rows so far (elsewhere); anything unknown stays as it is, brackets included.
// A line runs from (x, y) to (x + width, y + height). stretch "grow": the text's own height; "max": to
// the band's height after growth, so the cells of a row end together. A check box is checked when its
// expression gives "1", "true", "J", "ja" or "X".

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace report {

enum class ObjectKind { Text, Line, Shape, Picture, CheckBox };
enum class Stretch { None, Grow, Max };
enum class ShapeKind { Rectangle, Ellipse };
enum class BandType { Title, PageHeader, PageFooter, MasterData, GroupHeader, GroupFooter, Child, Summary };

// How an object looks; lines and shapes draw with the frame width and colour.
struct Style {
  QString fontFamily = QStringLiteral("Liberation Sans");
  double fontSize = 10;  // pt
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
  bool wordWrap = true;
  QColor color = Qt::black;  // text
  QColor fill;               // invalid: transparent
  double padding = 0.5;      // mm between frame and text
  Qt::Edges frame;
  double frameWidth = 0.5;  // pt
  QColor frameColor = Qt::black;

  bool operator==(const Style&) const = default;
};

struct ObjectDef {
  ObjectKind kind = ObjectKind::Text;
  QString name;
  QString tag;
  QRectF rect;   // mm, relative to the band's top left corner
  QString text;  // Text: content with expressions and markup; CheckBox: the checked expression
  Style style;
  Stretch stretch = Stretch::None;
  ShapeKind shape = ShapeKind::Rectangle;
  QString file;   // Picture: a file or ":/" resource
  QString field;  // Picture: "Group.Name" of a BLOB value
  bool keepAspect = true;
  bool center = true;
  bool shift = false;  // moves down with the stretched texts above it
  bool valueMarkup = false;  // markup inside filled values counts, not only the template's own
  bool suppressRepeated = false;  // Text: left empty when it would show the same as in the row before

  bool operator==(const ObjectDef&) const = default;
};

struct BandDef {
  BandType type = BandType::MasterData;
  QString name;
  double height = 5;  // mm
  QString source;     // MasterData
  int rows = 1;       // MasterData without source
  QString condition;  // GroupHeader
  bool repeatOnEveryPage = false;
  bool keepWithData = false;
  bool startNewPage = false;
  bool allowSplit = false;
  bool onFirstPage = true;  // PageHeader, PageFooter
  bool onLastPage = true;   // PageFooter
  QString child;
  QList<ObjectDef> objects;

  bool operator==(const BandDef&) const = default;
};

struct PageDef {
  QSizeF size{210, 297};  // portrait width and height, mm
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  QMarginsF margins{10, 10, 10, 10};  // left, top, right, bottom
  QList<BandDef> bands;               // in template order

  // Width and height as printed, after the orientation.
  QSizeF paperSize() const;
  const BandDef* band(BandType type) const;  // the first of that type
  const BandDef* bandNamed(const QString& name) const;

  bool operator==(const PageDef&) const = default;
};

struct Template {
  QString name;
  QList<PageDef> pages;

  // A new template: one A4 portrait page with margins of 10 mm and no bands; objects placed on it
  // get the default style (a sans font at 10 pt).
  static Template blank(const QString& name = {});
  // False with a German message in error when the text is no template of this format.
  static bool fromXml(const QByteArray& xml, Template& out, QString* error = nullptr);
  // A file or a ":/" resource.
  static bool load(const QString& path, Template& out, QString* error = nullptr);
  QByteArray toXml() const;

  bool operator==(const Template&) const = default;
};

}  // namespace report
