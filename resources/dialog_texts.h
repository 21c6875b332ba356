// The dialog templates' texts (Simplified Chinese, UTF-8) and their English forms: one source for
// the .rc file, the module's built-in English and the tests. Each dialog's texts are listed in
// KEX_DIALOG_TEXT_TABLE in the order the template holds them.
#ifndef KEX_RESOURCES_DIALOG_TEXTS_H
#define KEX_RESOURCES_DIALOG_TEXTS_H

// These are plain defines outside the RC_INVOKED guard, so the resource compiler can read them
// while the tables further down stay hidden from it. A template and its table row name the same
// macro, so a changed text here reaches both at once; its English form is a separate literal and
// has to be changed by hand. The strings are unprefixed literals: "安装" is two characters but six
// bytes in UTF-8.
#define T_STARTDLG_CAPTION "Kexpad 自解压文件"
#define T_STARTDLG_DEST "目标文件夹(&D)"
// The "&" marks the access key. The letter stands in brackets because the Chinese words contain
// none, and it is the same one the English text marks: W here and in "Bro&wse...".
#define T_STARTDLG_BROWSE "浏览(&W)..."
#define T_STARTDLG_PROGRESS "安装进度"
#define T_STARTDLG_INSTALL "安装"
// One macro serves four dialogs (start, password, next volume and rename), so a new wording
// changes all of them. The table still has a row for each, because its rows are grouped by dialog
// name.
#define T_CANCEL "取消"
#define T_OK "确定"

#define T_LICENSEDLG_CAPTION "许可"
// Neither licence button has an access key in Chinese, while the English forms mark A and D.
#define T_LICENSEDLG_ACCEPT "接受"
#define T_LICENSEDLG_DECLINE "拒绝"

#define T_GETPASSWORD1_CAPTION "输入密码"
// On a static label, Windows answers the access key by moving the focus to the next control that
// can take it, so the label has to come directly before its edit field in the template.
#define T_GETPASSWORD1_PROMPT "为加密文件输入密码(&E):"

#define T_ASKNEXTVOL_CAPTION "需要下一压缩卷"
#define T_ASKNEXTVOL_NEED "你必须有下列压缩分卷才能继续解压:"
// Not interchangeable with the start dialog's browse text: the word is the same, but the access
// key is B instead of W.
#define T_ASKNEXTVOL_BROWSE "浏览(&B)..."
// The sentence quotes the labels of T_OK and T_CANCEL, so rewording either button means rewording
// it here too. The curly quotation marks need no escaping, whereas straight ones are escaped
// differently in C and in resource scripts.
#define T_ASKNEXTVOL_INSERT "插入带有此压缩分卷的磁盘然后单击“确定”按钮重试,或单击“取消”按钮中断解压。"

#define T_REPLACEFILEDLG_CAPTION "确认文件替换"
#define T_REPLACEFILEDLG_EXISTS "下列文件已经存在"
// Reads as one sentence with T_REPLACEFILEDLG_WITH, so the two have to be translated together.
#define T_REPLACEFILEDLG_QUESTION "你是否确实要将已经存在的文件:"
#define T_REPLACEFILEDLG_WITH "替换为:"
#define T_REPLACEFILEDLG_YES "是(&Y)"
#define T_REPLACEFILEDLG_YESALL "全部选是(&A)"
#define T_REPLACEFILEDLG_RENAME "重命名(&R)"
#define T_REPLACEFILEDLG_NO "否(&N)"
// L is used because A already belongs to "Yes to All" and N to "No"; the six buttons of this
// dialog use Y, A, R, N, L and C, each once.
#define T_REPLACEFILEDLG_NOALL "全部选否(&L)"
// Separate from T_CANCEL because this one carries an access key.
#define T_REPLACEFILEDLG_CANCEL "取消(&C)"

#define T_RENAMEDLG_CAPTION "重命名"
// Together with T_RENAMEDLG_TO this forms a single sentence, "rename the file ... to ...", so
// neither half can be reworded alone.
#define T_RENAMEDLG_FROM "重命名文件:"
#define T_RENAMEDLG_TO "为:"

#ifndef RC_INVOKED
// X(dialog name, text, English text) for every caption and control text of the six templates:
// the English texts are the module's built-in translation for users of other languages.
#define KEX_DIALOG_TEXT_TABLE(X)                                                                   \
  X("STARTDLG", T_STARTDLG_CAPTION, "Kexpad Self-Extractor")                                       \
  X("STARTDLG", T_STARTDLG_DEST, "&Destination folder")                                            \
  X("STARTDLG", T_STARTDLG_BROWSE, "Bro&wse...")                                                   \
  X("STARTDLG", T_STARTDLG_PROGRESS, "Installation progress")                                      \
  X("STARTDLG", T_STARTDLG_INSTALL, "Install")                                                     \
  X("STARTDLG", T_CANCEL, "Cancel")                                                                \
  X("LICENSEDLG", T_LICENSEDLG_CAPTION, "Licence")                                                 \
  X("LICENSEDLG", T_LICENSEDLG_ACCEPT, "I &accept")                                                \
  X("LICENSEDLG", T_LICENSEDLG_DECLINE, "I &decline")                                              \
  X("GETPASSWORD1", T_GETPASSWORD1_CAPTION, "Enter password")                                      \
  X("GETPASSWORD1", T_GETPASSWORD1_PROMPT, "&Enter the password for the encrypted file:")          \
  X("GETPASSWORD1", T_OK, "OK")                                                                    \
  X("GETPASSWORD1", T_CANCEL, "Cancel")                                                            \
  X("ASKNEXTVOL", T_ASKNEXTVOL_CAPTION, "Next volume required")                                    \
  X("ASKNEXTVOL", T_ASKNEXTVOL_NEED, "You need the following volume to continue extracting:")      \
  X("ASKNEXTVOL", T_ASKNEXTVOL_BROWSE, "&Browse...")                                               \
  X("ASKNEXTVOL", T_ASKNEXTVOL_INSERT,                                                             \
    "Insert the disk with this volume and press OK to retry, or press Cancel to stop extracting.") \
  X("ASKNEXTVOL", T_OK, "OK")                                                                      \
  X("ASKNEXTVOL", T_CANCEL, "Cancel")                                                              \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_CAPTION, "Confirm file replace")                            \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_EXISTS, "The following file already exists")                \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_QUESTION, "Would you like to replace the existing file")    \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_WITH, "with this one?")                                     \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_YES, "&Yes")                                                \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_YESALL, "Yes to &All")                                      \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_RENAME, "&Rename")                                          \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_NO, "&No")                                                  \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_NOALL, "No to A&ll")                                        \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_CANCEL, "&Cancel")                                          \
  X("RENAMEDLG", T_RENAMEDLG_CAPTION, "Rename")                                                    \
  X("RENAMEDLG", T_RENAMEDLG_FROM, "Rename the file")                                              \
  X("RENAMEDLG", T_RENAMEDLG_TO, "to")                                                             \
  X("RENAMEDLG", T_OK, "OK")                                                                       \
  X("RENAMEDLG", T_CANCEL, "Cancel")

// X(dialog name, width percent, height percent) for the dialogs the English texts need larger.
#define KEX_DIALOG_ENGLISH_SCALE(X) X("REPLACEFILEDLG", 115, 100)
#endif

#endif
