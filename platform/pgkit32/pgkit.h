/* The text kit: storage, styles, editing, undo, scraps, layout and drawing of styled text.
 *
 * Contract for callers:
 * - Single-threaded: every call comes from the thread that called pgInit.
 * - No exception leaves the kit. A failing call answers 0 or -1 (as documented per call) and
 *   sets lastError in the globals (and in the memory globals for the memory calls):
 *   KIT_ERR_MEMORY, KIT_ERR_REFERENCE, KIT_ERR_ARGUMENT, KIT_ERR_LOCKED.
 * - Every reference (KitRef, 0 = none) to a block, object, scrap, undo record, shape or text
 *   view is an index plus a generation in one process-wide table, so a stale reference is
 *   refused instead of touching freed memory.
 * - Handles, back pointers and user values are pointer-sized; every other field has a fixed
 *   width. Records never cross a process boundary.
 * - Offsets count bytes of text from 0 to the text size; a carriage return (13) ends a
 *   paragraph.
 * - Lengths are pixels; point sizes become pixels at the object's resolution.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t KitRef;

enum {
    KIT_ERR_NONE = 0,
    KIT_ERR_MEMORY = 1,
    KIT_ERR_REFERENCE = 2,
    KIT_ERR_ARGUMENT = 3,
    KIT_ERR_LOCKED = 4
};

/* Undo verbs. */
enum {
    KIT_UNDO_TYPING = 1,
    KIT_UNDO_BACKSPACE = 2,
    KIT_UNDO_CUT = 3,
    KIT_UNDO_FWD_DELETE = 4,
    KIT_UNDO_PASTE = 5,
    KIT_UNDO_FORMAT = 6,
    KIT_UNDO_INSERT = 7
};

/* Character sets of the import filter. */
enum { KIT_CHARSET_WINDOWS = 0, KIT_CHARSET_MACINTOSH = 1 };

/* Character type bits of pgCharType. */
enum { KIT_CHAR_SEPARATOR = 0x01, KIT_CHAR_PAR_BREAK = 0x02, KIT_CHAR_LINE_BREAK = 0x40 };

/* Object state bit: the object is inactive. */
enum { KIT_STATE_INACTIVE = 0x08 };

/* Attribute bit: the object draws onto printed pages. A line that starts on the page drawn and
 * does not end on it is left for the next page; printCarry in the head then says by how many
 * pixels it was pushed (the page's bottom less the line's top). The caller resets it. */
enum { KIT_ATTR_PRINTING = 0x200000 };

typedef struct KitPoint {
    int32_t v;
    int32_t h;
} KitPoint;

typedef struct KitRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
} KitRect;

/* A colour with 16-bit components (a Windows byte b becomes b * 257). */
typedef struct color_value {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t reserved;
} color_value;

typedef struct select_pair {
    int32_t begin;
    int32_t end;
} select_pair;

/* A laid-out line as the kit hands it to hooks: its box in page coordinates, its offsets
 * (end after its last byte), its baseline (page y) and its number from 1. */
typedef struct KitLine {
    KitRect rect;
    int32_t start;
    int32_t end;
    int32_t baseline;
    int32_t number;
} KitLine;

/* An exclusion: text flows around rect (page coordinates). attachedPar is the offset of the
 * paragraph it is attached to, or -1. */
typedef struct KitExclusion {
    KitRect rect;
    intptr_t refCon;
    int32_t attachedPar;
    uint32_t flags;
} KitExclusion;

/* A graphics device: pgInitDevice fills it, pgCloseDevice restores the DC as it was. */
typedef struct KitDevice {
    intptr_t window;
    intptr_t dc;
    int32_t ownsDC; /* the DC came from GetDC of the window */
    int32_t savedState;
    struct KitDevice* previous; /* the device current before this one */
    intptr_t reserved[4];
} KitDevice;

/* Display scaling: scale holds the numerator in its signed high 16 bits over the denominator
 * in its low 16 bits; 0 (or a zero or negative part) is none. Scaling is about origin. */
typedef struct KitScaling {
    KitPoint origin;
    int32_t scale;
} KitScaling;

/* Character formatting. As a mask, a nonzero field means "the same over the range" (get) or
 * "apply this field" (set); colours count per component. The 16-bit word at index 38 is the
 * baseline shift that superscript and subscript clear. */
typedef struct KitStyle {
    uint16_t fontIndex;  /* into the object's font list */
    uint16_t styles[32]; /* entry i is StyleBits bit i; nonzero = on */
    uint16_t ascent;     /* metrics kept for drawing */
    uint16_t descent;
    uint16_t leading;
    uint16_t charWidth;
    uint16_t reserved1;
    int16_t shift; /* baseline shift, word 38 */
    uint16_t reserved2;
    int32_t pointSize; /* 16.16 points */
    color_value foreColor;
    color_value backColor;
    int32_t valueA; /* opaque values of the engine */
    int32_t valueB;
    int32_t linkTag; /* 2 on runs of a hyperlink, else 0 */
    int32_t reserved3;
    int32_t reserved4;
    intptr_t linkValue; /* the hyperlink object of the run */
    intptr_t hfont;     /* the font behind the style; filled by the font cache */
} KitStyle;

/* Bit 0 of KitFont::flags: the name is a zero-terminated string of at most 64 bytes. */
enum { KIT_FONT_C_STRING = 0x0001 };

typedef struct KitFont {
    uint8_t name[64];          /* length-prefixed, at most 63 bytes */
    uint8_t alternateName[64]; /* length-prefixed; kept, not interpreted */
    uint16_t flags;            /* at offset 128 */
    uint16_t family;
    uint16_t charSet;
    uint16_t outPrecision;
    uint16_t clipPrecision;
    uint16_t quality;
    uint16_t reserved[2];
} KitFont;

typedef struct KitTab {
    int32_t kind;
    int32_t position;
    int32_t leader;
    int32_t reference;
} KitTab;

enum { KIT_MAX_TABS = 64 };

typedef struct KitPar {
    int16_t justification; /* 0 left, 1 centre, 2 right, 3 full */
    int16_t direction;
    int32_t leftIndent; /* 16.16 pixels */
    int32_t rightIndent;
    int32_t firstIndent;
    int32_t spacing;    /* 16.16 multiple of single spacing; 0 = single */
    int32_t lineHeight; /* fixed line height in pixels; 0 = none */
    int32_t spaceBefore;
    int32_t spaceAfter;
    int16_t tabCount; /* as a mask: nonzero = the same tab list */
    int16_t reserved;
    KitTab tabs[KIT_MAX_TABS]; /* sorted by position */
} KitPar;

/* One text block: bytes [start, end) of the text. text is a text view: UseMemory gives the
 * bytes and, while locked, every edit of the object fails with KIT_ERR_LOCKED. markers is a
 * block of KitMarker records ending with the end record. */
typedef struct text_block {
    int32_t start;
    int32_t end;
    KitRef text;
    KitRef markers;
} text_block;

enum { KIT_MARKER_END = 0x8000, KIT_MARKER_USER = 0x0001 };

typedef struct KitMarker {
    int32_t offset;
    uint32_t flags;
    intptr_t userValue;
} KitMarker;

/* A style walk. offset..runEnd is the current run; styleIndex its style record index. */
typedef struct KitStyleWalk {
    int32_t offset;
    int32_t runEnd;
    int32_t styleIndex;
    int32_t parIndex;
    KitStyle style;
    KitPar par;
    KitRef object;
    int32_t include; /* a run also ends where the paragraph record changes */
    int32_t started;
    uint32_t stamp; /* edit stamp of the object when prepared */
    int32_t next;   /* where the next run starts */
} KitStyleWalk;

/* Hooks: the kit calls the engine through these slots. A null slot is not called. */
typedef void (*KitSpecialUnderlineProc)(KitRef object, const KitStyle* style, intptr_t unused,
                                        const KitRect* run);
typedef void (*KitResolutionProc)(KitRef object, intptr_t window, int32_t* value);
typedef void (*KitPlaceExclusionProc)(KitRef object, KitExclusion* exclusion, void* record,
                                      intptr_t value, void* pointer);
typedef int32_t (*KitCanWrapProc)(KitRef object, intptr_t value);
typedef void (*KitAutoScrollProc)(KitRef object, int16_t h, int16_t v, intptr_t a, intptr_t b);
typedef void (*KitSyncContainersProc)(KitRef object, KitDevice* device);
typedef void (*KitNone7Proc)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
typedef void (*KitDrawPageProc)(KitRef object, KitDevice* device, int32_t flags,
                                const KitRect* page, KitPoint point, intptr_t unused);
typedef void (*KitNone4Proc)(intptr_t, intptr_t, intptr_t, intptr_t);
typedef void (*KitExclusionChangedProc)(KitRef object, int32_t offset, int32_t delta);
/* Scroll-adjust procedure of an object: receives every scroll change as amounts (h, v) that
 * it may correct before the kit applies them. */
typedef void (*KitScrollAdjustProc)(KitRef object, int32_t* h, int32_t* v, int16_t drawMode);

typedef struct KitHooks {
    KitSpecialUnderlineProc specialUnderline;
    KitResolutionProc resolutionX;
    KitResolutionProc resolutionY;
    KitPlaceExclusionProc placeExclusion;
    KitCanWrapProc canWrap;
    KitAutoScrollProc autoScroll;
    KitSyncContainersProc syncContainers;
    KitNone7Proc none7;
    KitDrawPageProc drawPage;
    KitNone4Proc none4;
    KitExclusionChangedProc exclusionChanged;
} KitHooks;

/* The procedures an object keeps beside its copy of the hooks. */
typedef struct KitObjectProcs {
    KitScrollAdjustProc scrollAdjust;
    intptr_t reserved[3];
} KitObjectProcs;

/* Memory globals, owned by the caller, valid from pgMemStartup to pgMemShutdown. */
typedef struct KitMemGlobals {
    size_t allocatedBytes; /* every byte the kit holds for this memory */
    size_t limit;          /* 0 = none; past it allocation fails */
    int32_t liveBlocks;
    int32_t liveObjects;
    int32_t liveUndo;
    int32_t liveShapes;
    int32_t lastError;
    int32_t reserved;
    void* kitPrivate;
} KitMemGlobals;

/* Kit globals, owned by the caller (the engine record embeds it first). */
typedef struct KitGlobals {
    KitHooks hooks;
    uint16_t backspaceChar;
    uint16_t fwdDeleteChar;
    uint16_t upArrowChar;
    uint16_t downArrowChar;
    uint16_t parChar;
    uint16_t columnBreakChar;
    uint16_t reserved1[2];
    color_value pageColor;
    color_value backColor; /* character background */
    color_value hiliteColor;
    uint8_t defaultFont[64]; /* length-prefixed */
    int32_t lastError;
    int32_t reserved2;
    KitMemGlobals* mem;
    void* kitPrivate;
    intptr_t reserved3[8];
} KitGlobals;

/* The public head of an object (UseMemory of an object reference). */
typedef struct KitObjectHead {
    uint32_t flags;
    uint32_t state;
    uint32_t attributes;
    uint32_t attributes2;
    uint32_t docInfo;
    int32_t resolution; /* vertical << 16 | horizontal; 0 = unknown */
    intptr_t userItem;
    intptr_t userRecord;
    intptr_t userExtra;
    int32_t extraScrollH;
    int32_t extraScrollV;
    color_value pageColor;
    intptr_t window;
    KitGlobals* globals;
    KitRef self;
    KitRef pageArea;      /* the shape text flows in */
    KitRef visibleArea;   /* the shape it is shown in (window pixels) */
    KitRef exclusionArea; /* the exclusions' rectangles */
    int32_t printCarry;   /* see KIT_ATTR_PRINTING; the largest push of the pages drawn */
} KitObjectHead;

/* ---- memory ----
 * pgAllocateNewRef: a block of count zeroed records of recordSize bytes (0 on failure; the
 *   memory's lastError says why). UseMemory locks (nested) and answers a block's bytes, an
 *   object's KitObjectHead, a shape's rectangles or a text view's bytes; null for a stale
 *   reference. UseMemoryRecord answers record index of a block, null when index >= count.
 *   UnuseMemory undoes one lock. GetMemorySize: a block's record count, else bytes held.
 *   DisposeMemory frees any kind (objects and scraps as pgDispose, undo records as
 *   pgDisposeUndo). pgMemShutdown frees whatever is still alive for mem. */
void pgMemStartup(KitMemGlobals* mem, size_t limit);
void pgMemShutdown(KitMemGlobals* mem);
KitRef pgAllocateNewRef(KitMemGlobals* mem, int32_t recordSize, int32_t count, int32_t growth,
                        int32_t clear);
void* UseMemory(KitRef ref);
void* UseMemoryRecord(KitRef ref, int32_t index, int32_t reserved, int32_t first);
void UnuseMemory(KitRef ref);
int32_t GetMemorySize(KitRef ref);
void DisposeMemory(KitRef ref);
void pgBlockMove(const void* source, void* target, int32_t count);

/* ---- globals and objects ----
 * pgInit fills the globals: no hooks, codes backspace 8, forward delete 127, up 30, down 31,
 *   paragraph break 13, column break 12, default colours and font. Objects copy the hooks at
 *   pgNew. pgShutdown disposes every object still alive. pgNew copies both shapes (0 = none).
 * pgShareRefs: an empty object takes another's style, font and paragraph records (counted;
 *   both objects must use one memory). 0 on failure. */
void pgInit(KitGlobals* globals, KitMemGlobals* mem);
void pgShutdown(KitGlobals* globals);
KitRef pgRectToShape(KitMemGlobals* mem, const KitRect* rect);
void pgShapeBounds(KitRef shape, KitRect* bounds);
void pgDisposeShape(KitRef shape);
KitRef pgNew(KitGlobals* globals, intptr_t window, KitRef visibleShape, KitRef pageShape,
             intptr_t reserved, uint32_t attributes);
void pgDispose(KitRef object);
int32_t pgShareRefs(KitRef object, KitRef shared, int32_t reserved);
uint32_t pgGetAttributes(KitRef object);
void pgSetAttributes(KitRef object, uint32_t attributes);
uint32_t pgGetAttributes2(KitRef object);
void pgSetAttributes2(KitRef object, uint32_t attributes);
uint32_t pgGetDocInfo(KitRef object);
void pgSetDocInfo(KitRef object, uint32_t info);
void pgSetPageColor(KitRef object, const color_value* color);

/* ---- text and editing ----
 * A range of null means the selection; ranges are clamped to the text and ordered.
 * pgInsert mode 2 inserts the bytes as given; mode 0 types them as keys: backspace and
 *   forward delete remove the selection or one character, up and down move a line keeping
 *   the goal column (modifier 1 extends), line feed becomes a break, tab, break and bytes
 *   >= 32 except 127 are typed, other control bytes are ignored. Position -1 replaces the
 *   selection and leaves the caret after the insertion; a position >= 0 inserts there and
 *   moves selection offsets at or after it. Answers nonzero exactly when characters went in.
 * Inserted text takes the insertion style (at the caret) or the style of the first replaced
 *   character; the caret then keeps the style of the last inserted character, and after a
 *   deletion that of the first removed one.
 * Paragraphs: a split copies the paragraph's record, a join keeps the later one's; a paste
 *   gives each pasted paragraph that ends in a pasted break the scrap's record.
 * pgCut keeps a scrap only when keep is nonzero; pgCopy answers 0 for an empty range.
 * Every edit fails unchanged (KIT_ERR_LOCKED) while the object's text view is locked.
 * pgFindTextBlock answers the one text block; with lock the caller later calls
 *   UnuseMemory(block->text). */
int32_t pgTextSize(KitRef object);
int32_t pgFixOffset(KitRef object, int32_t offset);
text_block* pgFindTextBlock(KitRef object, int32_t offset, int32_t* index, int32_t reserved,
                            int32_t lock);
KitRef pgCopyText(KitRef object, const select_pair* range, int32_t reserved);
int32_t pgCharType(KitRef object, int32_t offset, int32_t mask);
int32_t pgInsert(KitRef object, const void* bytes, int32_t length, int32_t position, int16_t mode,
                 int16_t modifiers, int16_t drawMode);
int32_t pgDelete(KitRef object, const select_pair* range, int16_t drawMode);
KitRef pgCut(KitRef object, const select_pair* range, int32_t keep, int16_t drawMode);
KitRef pgCopy(KitRef object, const select_pair* range);
int32_t pgPaste(KitRef object, KitRef scrap, int32_t position, int32_t textOnly, int16_t drawMode);
void pgCleanupStyleRuns(KitRef object, int32_t styles, int32_t paragraphs);

/* ---- lines (wrapped lines of the layout) ----
 * Lines count from 1; a line's end includes its break. pgOffsetToLineNum takes -1 as the
 * selection start, pgFindLine takes -1 as the selection end. */
int32_t pgNumLines(KitRef object);
void pgLineNumToOffset(KitRef object, int32_t line, int32_t* start, int32_t* end);
int32_t pgOffsetToLineNum(KitRef object, int32_t offset, int32_t reserved);
void pgFindLine(KitRef object, int32_t offset, int32_t* start, int32_t* end);

/* ---- selection ----
 * pgSetSelection clamps and orders; a caret takes the style of the character before it (the
 * first one at 0). pgExtendSelection moves the start by a negative amount, the end by a
 * positive one. pgNumSelections: 1 for a range, 0 for a caret. */
void pgGetSelection(KitRef object, int32_t* start, int32_t* end);
void pgSetSelection(KitRef object, int32_t start, int32_t end, int16_t reserved, int16_t redraw);
void pgExtendSelection(KitRef object, int32_t amount, int16_t reserved, int16_t redraw);
int32_t pgNumSelections(KitRef object);

/* ---- formatting ----
 * Gets answer the first run's record and, in mask, nonzero fields where every touched run
 * agrees (anyMatch: the first run and a full mask); at a caret, the insertion style. Sets
 * apply the fields whose mask is nonzero; at a caret they change the insertion style only.
 * Paragraph sets cover every touched paragraph. A font set whose name applies and is empty
 * selects the default font; C-string names are read over at most 64 bytes, and every name
 * is kept to 63 bytes. pgSetTab adds or replaces the stop at its position (at most 64 stops;
 * more fails unchanged). pgSetTabList replaces the list, or with masks adds (nonzero) and
 * removes (zero) stops. pgGetTabList fills the blocks (16- and 4-byte records, resized) with
 * every stop of the touched paragraphs and a mask that is nonzero where all have it.
 * Resolutions of 0 mean the object's: its Resolution hook, else its slot, else 72. */
int32_t pgGetStyleInfo(KitRef object, const select_pair* range, KitStyle* style, KitStyle* mask,
                       int32_t anyMatch);
int32_t pgSetStyleInfo(KitRef object, const select_pair* range, const KitStyle* style,
                       const KitStyle* mask, int16_t drawMode);
int32_t pgGetFontInfo(KitRef object, const select_pair* range, KitFont* font, KitFont* mask,
                      int32_t anyMatch);
int32_t pgSetFontInfo(KitRef object, const select_pair* range, const KitFont* font,
                      const KitFont* mask, int16_t drawMode);
int32_t pgGetParInfo(KitRef object, const select_pair* range, KitPar* par, KitPar* mask,
                     int32_t anyMatch);
int32_t pgSetParInfo(KitRef object, const select_pair* range, const KitPar* par, const KitPar* mask,
                     int16_t drawMode);
int32_t pgSetStyleAndFont(KitRef object, const select_pair* range, const KitStyle* style,
                          const KitStyle* styleMask, const KitFont* font, const KitFont* fontMask,
                          int16_t drawMode);
int32_t pgSetTab(KitRef object, const select_pair* range, const KitTab* tab, int16_t drawMode);
int32_t pgSetTabList(KitRef object, const select_pair* range, KitRef tabs, KitRef masks,
                     int16_t drawMode);
int32_t pgGetTabList(KitRef object, const select_pair* range, KitRef tabs, KitRef masks,
                     KitRef reserved);
/* pgGetFontRecords: the object's font records in font-index order (the index a style's
 * fontIndex names), at most capacity of them into fonts (may be null with capacity 0);
 * answers how many the object has. */
int32_t pgGetFontRecords(KitRef object, KitFont* fonts, int32_t capacity);
void QDStyleToKit(uint32_t bits, KitStyle* style);
uint32_t KitToQDStyle(const KitStyle* style);
void pgOSToPgColor(uint32_t color, color_value* out);
uint32_t pgColorToOS(const color_value* color);
int32_t pgPointsizeToScreenFromResolution(KitRef object, int32_t points, int32_t resolution);
int32_t pgScreenToPointsizeFromResolution(KitRef object, int32_t pixels, int32_t resolution);
int32_t pgResolutionConvert(KitRef object, int32_t value, int32_t from, int32_t to);

/* ---- walk, undo, filter ----
 * pgPrepareStyleWalk with a null walk ends a walk. pgWalkNextStyle answers the style index of
 *   the run holding start, then of each next run, -1 at the end; with include a run also
 *   ends where the paragraph record changes. An edit or format change ends the walk (-1).
 * pgPrepareUndo (verbs KIT_UNDO_*): a record that captures exactly the next pgInsert,
 *   pgDelete, pgCut or pgPaste of the object (a new prepare disarms an unused one). Typing
 *   verbs with data = an earlier record of the object not applied since extend that record;
 *   any other record there answers 0. KIT_UNDO_FORMAT snapshots every run and the insertion
 *   style at once. 0 on failure (memory included).
 * pgUndo applies a record of this object. With redoWanted it turns the record into its
 *   reverse and answers it; with 0 it empties the record and answers 0 (the caller still
 *   disposes it). A record of another object, or one that no longer fits, fails unchanged.
 * pgTranslateChars: Macintosh to Windows-1252 (bytes without a counterpart become "?");
 *   equal sets are left alone. pgMapFontName: name is a buffer of at least 64 bytes; an
 *   installed face keeps its name, common Macintosh faces map to Windows ones, anything else
 *   becomes the default font. Answers 1 when the name changed. */
int32_t pgPrepareStyleWalk(KitRef object, int32_t start, KitStyleWalk* walk, int32_t include);
int32_t pgWalkNextStyle(KitStyleWalk* walk);
int32_t pgWalkStyle(KitStyleWalk* walk, int32_t delta);
KitRef pgPrepareUndo(KitRef object, int32_t verb, void* data);
KitRef pgUndo(KitRef object, KitRef record, int32_t redoWanted, int16_t drawMode);
void pgDisposeUndo(KitRef record);
int32_t pgTranslateChars(KitGlobals* globals, void* bytes, int32_t count, int32_t from, int32_t to);
int32_t pgMapFontName(KitGlobals* globals, char* name);

/* ---- shapes and areas ----
 * A shape is a list of rectangles. pgSetShapeRect makes it one rectangle, pgAddRectToShape
 * appends one. pgSectRectInShape answers nonzero when rect meets a rectangle of the shape and
 * then gives the bounds of what meets in sect (may be null). pgScaleRect maps a rectangle by a
 * scaling about its origin. Every object has a page shape (text flows in its rectangles, in
 * order, each top to bottom), a visible shape (window pixels) and an exclusion shape (the
 * exclusions' rectangles), whose references its head shows. pgSetAreaBounds makes the page
 * shape (and the visible shape) one rectangle; null leaves a shape as it is. */
void pgSetShapeRect(KitRef shape, const KitRect* rect);
void pgAddRectToShape(KitRef shape, const KitRect* rect);
void pgOffsetRect(KitRect* rect, int32_t h, int32_t v);
void pgScaleRect(const KitScaling* scaling, KitRect* rect);
int32_t pgSectRectInShape(KitRef shape, const KitRect* rect, KitRect* sect);
int32_t pgPtInRect(const KitPoint* point, const KitRect* rect);
void pgAreaBounds(KitRef object, KitRect* page, KitRect* visible);
void pgSetAreaBounds(KitRef object, const KitRect* page, const KitRect* visible);
void pgResetDocBounds(KitRef object);

/* ---- exclusions, numbered from 1 ----
 * Text flows around every exclusion; CanWrap answering 0 (low 16 bits) for an exclusion's
 * number leaves no text beside it. pgInsertExclusion inserts after number position
 * (the count appends). pgAttachParExclusion attaches exclusion n to the paragraph holding
 * offset, or detaches it while bit 0x80000000 of the second attribute word is set; before the
 * first line of that paragraph, PlaceExclusion receives the line, n and a pointer holding the
 * line's top; the hook writes there how far the exclusion moves down, once per layout of the
 * paragraph. Attached offsets follow edits; a deleted one falls to the deletion point.
 * pgParBoundaryProc widens a range to the paragraph holding its start. */
int32_t pgNumExclusions(KitRef object);
int32_t pgGetExclusion(KitRef object, int32_t n, int16_t scaled, int16_t placed, KitRect* rect);
intptr_t pgGetExclusionRefCon(KitRef object, int32_t n);
int32_t pgInsertExclusion(KitRef object, const KitRect* rect, int32_t position, intptr_t refCon,
                          int16_t drawMode);
int32_t pgReplaceExclusion(KitRef object, const KitRect* rect, int32_t n, int16_t drawMode);
int32_t pgRemoveExclusion(KitRef object, int32_t n, int16_t drawMode);
int32_t pgAttachParExclusion(KitRef object, int32_t offset, int32_t n, int16_t drawMode);
int32_t pgGetAttachedPar(KitRef object, int32_t n);
void pgParBoundaryProc(KitRef object, select_pair* range);

/* ---- layout, hit testing, scrolling ----
 * Layout is lazy: pgInvalSelect marks the paragraphs of a range for layout again,
 * pgPaginateNow lays out what is pending, pgResetDocBounds lays out everything again.
 * pgTotalTextHeight with paginate lays out first; with 0 it answers from the present layout.
 * Page coordinates are unscaled and unscrolled: pgTextRect (the bounds of the range's
 * character boxes; an empty range gives the caret box) and pgTotalTextHeight answer them.
 * Window points are scrolled and scaled: pgPtToChar, pgPtInView and pgDragSelect take them,
 * pgCharacterRect answers them. pgDragSelect verbs: 0 starts (modifier 0x01 keeps the other
 * end), 1 extends, 2 ends; modifiers 0x02 words, 0x04 paragraphs; outside the view it asks
 * AutoScroll for 1 (within a line height of the edge) or 2 per axis. pgScrollToView scrolls
 * the least that shows the character box with h and v (plus the head's extras) around it;
 * offset -1 is the selection end. Every scroll goes through the object's scroll-adjust
 * procedure (pgGetHooks / pgSetHooks); pgScrollAdjustProc keeps the position within 0 ..
 * content - visible. */
int32_t pgTotalTextHeight(KitRef object, int32_t paginate);
void pgPaginateNow(KitRef object, int32_t offset, int32_t reserved);
void pgInvalSelect(KitRef object, int32_t start, int32_t end);
int32_t pgPtToChar(KitRef object, const KitPoint* point, int32_t reserved);
int32_t pgPtInView(KitRef object, const KitPoint* point, int32_t reserved);
void pgCharacterRect(KitRef object, int32_t offset, int32_t reserved1, int32_t reserved2,
                     KitRect* rect);
void pgTextRect(KitRef object, const select_pair* range, int32_t reserved1, int32_t reserved2,
                KitRect* rect);
int32_t pgDragSelect(KitRef object, const KitPoint* point, int16_t verb, int16_t modifiers,
                     int32_t reserved, int16_t drawMode);
void pgScrollPosition(KitRef object, KitPoint* position);
void pgGetScrollValues(KitRef object, int16_t* h, int16_t* v);
void pgSetScrollValues(KitRef object, int16_t h, int16_t v, int16_t align, int16_t drawMode);
void pgGetScrollParams(KitRef object, int16_t* unit, int16_t* value2, int32_t* extraH,
                       int32_t* extraV);
void pgSetScrollParams(KitRef object, int16_t unit, int16_t value2, int32_t extraH, int32_t extraV);
int32_t pgScrollToView(KitRef object, int32_t offset, int32_t h, int32_t v, int16_t align,
                       int16_t drawMode);
void pgGetHooks(KitRef object, KitHooks* hooks, KitObjectProcs* procs);
void pgSetHooks(KitRef object, const KitHooks* hooks, const KitObjectProcs* procs);
void pgScrollAdjustProc(KitRef object, int32_t* h, int32_t* v, int16_t drawMode);
void pgAutoScrollProc(KitRef object, int16_t h, int16_t v, intptr_t a, intptr_t b);
void pgGetScaling(KitRef object, KitScaling* scaling);
void pgSetScaling(KitRef object, const KitScaling* scaling, int16_t drawMode);

/* ---- drawing ----
 * pgInitDevice makes a device of a window and DC (null DC: the window's, released at close)
 * and makes it current; pgCloseDevice restores the DC's font, colours, background mode and
 * clip. pgGetPlatformDevice answers the DC being drawn (during pgDisplay, which may compose
 * off-screen), else the current device's, else null. pgDisplay draws what clip (a shape in
 * window pixels; 0 the visible area) covers of the visible area, moved by offset: mode 0
 * nothing, 3 straight, 1 and 9 composed off-screen. Caret: pgSetCursorState 5 hides, 6 resets
 * the blink phase, 3 shows, 7 blinks; pgIdle blinks a blinking caret every caret blink time.
 * Highlight: 1 on (the selection inverted; framed while the object is inactive), 2 off.
 * pgUpdateText lays out [start, end) again and draws it when a device and a draw mode are
 * given. pgGetPrintDevice: the kit makes no print device (null). */
void pgInitDevice(KitGlobals* globals, intptr_t window, intptr_t dc, KitDevice* device);
void pgCloseDevice(KitGlobals* globals, KitDevice* device);
intptr_t pgGetPlatformDevice(KitGlobals* globals);
void pgDisplay(KitRef object, KitDevice* device, KitRef clip, KitRef reserved,
               const KitPoint* offset, int16_t mode);
void pgUpdateText(KitRef object, KitDevice* device, int32_t start, int32_t end, KitRef clip,
                  const KitPoint* offset, int16_t drawMode, int32_t reserved);
uint32_t SpecialUnderline(const KitStyle* style);
void pgDrawSpecialUnderline(KitRef object, KitPoint point, int32_t width, const KitStyle* style,
                            uint32_t bits);
void pgSetCursorState(KitRef object, int16_t state);
int16_t pgGetCursorState(KitRef object);
void pgIdle(KitRef object);
int16_t pgGetHiliteStates(KitRef object);
void pgSetHiliteStates(KitRef object, int16_t state, int16_t reserved, int16_t drawMode);
intptr_t pgGetPrintDevice(KitRef object);

#ifdef __cplusplus
} /* extern "C" */

/* The import filter of the RTF reader: character translation and font-name mapping. */
class KitRTFImportFilter {
public:
    explicit KitRTFImportFilter(KitGlobals* globals) : globals_(globals) {}
    virtual ~KitRTFImportFilter() = default;
    KitRTFImportFilter(const KitRTFImportFilter&) = delete;
    KitRTFImportFilter& operator=(const KitRTFImportFilter&) = delete;

    // Translates count bytes in place from one character set to another.
    int32_t TranslateChars(void* bytes, int32_t count, int32_t from, int32_t to) {
        return pgTranslateChars(globals_, bytes, count, from, to);
    }
    // Maps a face name (a buffer of at least 64 bytes) to an installed one in place.
    int32_t MapFontName(char* name) { return pgMapFontName(globals_, name); }

private:
    KitGlobals* globals_;
};
#endif

#if defined(__cplusplus)
static_assert(sizeof(color_value) == 8, "color_value");
static_assert(sizeof(select_pair) == 8, "select_pair");
static_assert(sizeof(KitTab) == 16, "KitTab");
static_assert(offsetof(KitStyle, shift) == 76, "shift is word 38");
static_assert(offsetof(KitStyle, pointSize) == 80, "KitStyle");
static_assert(offsetof(KitStyle, linkValue) == 120, "KitStyle");
static_assert(sizeof(KitStyle) == 120 + 2 * sizeof(intptr_t), "KitStyle");
static_assert(offsetof(KitFont, flags) == 128, "KitFont flags");
static_assert(sizeof(KitFont) == 144, "KitFont");
static_assert(offsetof(KitPar, tabs) == 36, "KitPar");
static_assert(sizeof(KitPar) == 36 + 16 * KIT_MAX_TABS, "KitPar");
static_assert(sizeof(KitRect) == 16 && sizeof(KitPoint) == 8, "kit geometry");
static_assert(sizeof(KitHooks) == 11 * sizeof(void*), "eleven hooks");
static_assert(offsetof(KitGlobals, backspaceChar) == 11 * sizeof(void*), "KitGlobals");
#endif
