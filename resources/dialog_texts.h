// The dialog templates' texts (Simplified Chinese, UTF-8): one source for the .rc file and for
// the catalog tool, which computes the catalog keys from them. Each dialog's texts are listed in
// KEX_DIALOG_TEXT_TABLE in the order the template holds them.
#ifndef KEX_RESOURCES_DIALOG_TEXTS_H
#define KEX_RESOURCES_DIALOG_TEXTS_H

#define T_STARTDLG_CAPTION "Kexpad 自解压文件"
#define T_STARTDLG_DEST "目标文件夹(&D)"
#define T_STARTDLG_BROWSE "浏览(&W)..."
#define T_STARTDLG_PROGRESS "安装进度"
#define T_STARTDLG_INSTALL "安装"
#define T_CANCEL "取消"
#define T_OK "确定"

#define T_LICENSEDLG_CAPTION "许可"
#define T_LICENSEDLG_ACCEPT "接受"
#define T_LICENSEDLG_DECLINE "拒绝"

#define T_GETPASSWORD1_CAPTION "输入密码"
#define T_GETPASSWORD1_PROMPT "为加密文件输入密码(&E):"

#define T_ASKNEXTVOL_CAPTION "需要下一压缩卷"
#define T_ASKNEXTVOL_NEED "你必须有下列压缩分卷才能继续解压:"
#define T_ASKNEXTVOL_BROWSE "浏览(&B)..."
#define T_ASKNEXTVOL_INSERT "插入带有此压缩分卷的磁盘然后单击“确定”按钮重试,或单击“取消”按钮中断解压。"

#define T_REPLACEFILEDLG_CAPTION "确认文件替换"
#define T_REPLACEFILEDLG_EXISTS "下列文件已经存在"
#define T_REPLACEFILEDLG_QUESTION "你是否确实要将已经存在的文件:"
#define T_REPLACEFILEDLG_WITH "替换为:"
#define T_REPLACEFILEDLG_YES "是(&Y)"
#define T_REPLACEFILEDLG_YESALL "全部选是(&A)"
#define T_REPLACEFILEDLG_RENAME "重命名(&R)"
#define T_REPLACEFILEDLG_NO "否(&N)"
#define T_REPLACEFILEDLG_NOALL "全部选否(&L)"
#define T_REPLACEFILEDLG_CANCEL "取消(&C)"

#define T_RENAMEDLG_CAPTION "重命名"
#define T_RENAMEDLG_FROM "重命名文件:"
#define T_RENAMEDLG_TO "为:"

#ifndef RC_INVOKED
// X(dialog name, text) for every caption and control text of the six templates.
#define KEX_DIALOG_TEXT_TABLE(X)                                                              \
  X("STARTDLG", T_STARTDLG_CAPTION) X("STARTDLG", T_STARTDLG_DEST)                            \
  X("STARTDLG", T_STARTDLG_BROWSE) X("STARTDLG", T_STARTDLG_PROGRESS)                         \
  X("STARTDLG", T_STARTDLG_INSTALL) X("STARTDLG", T_CANCEL)                                   \
  X("LICENSEDLG", T_LICENSEDLG_CAPTION) X("LICENSEDLG", T_LICENSEDLG_ACCEPT)                  \
  X("LICENSEDLG", T_LICENSEDLG_DECLINE)                                                       \
  X("GETPASSWORD1", T_GETPASSWORD1_CAPTION) X("GETPASSWORD1", T_GETPASSWORD1_PROMPT)          \
  X("GETPASSWORD1", T_OK) X("GETPASSWORD1", T_CANCEL)                                         \
  X("ASKNEXTVOL", T_ASKNEXTVOL_CAPTION) X("ASKNEXTVOL", T_ASKNEXTVOL_NEED)                    \
  X("ASKNEXTVOL", T_ASKNEXTVOL_BROWSE) X("ASKNEXTVOL", T_ASKNEXTVOL_INSERT)                   \
  X("ASKNEXTVOL", T_OK) X("ASKNEXTVOL", T_CANCEL)                                             \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_CAPTION) X("REPLACEFILEDLG", T_REPLACEFILEDLG_EXISTS)  \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_QUESTION) X("REPLACEFILEDLG", T_REPLACEFILEDLG_WITH)   \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_YES) X("REPLACEFILEDLG", T_REPLACEFILEDLG_YESALL)      \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_RENAME) X("REPLACEFILEDLG", T_REPLACEFILEDLG_NO)       \
  X("REPLACEFILEDLG", T_REPLACEFILEDLG_NOALL) X("REPLACEFILEDLG", T_REPLACEFILEDLG_CANCEL)    \
  X("RENAMEDLG", T_RENAMEDLG_CAPTION) X("RENAMEDLG", T_RENAMEDLG_FROM)                        \
  X("RENAMEDLG", T_RENAMEDLG_TO) X("RENAMEDLG", T_OK) X("RENAMEDLG", T_CANCEL)
#endif

#endif
