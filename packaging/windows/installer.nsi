; The Windows installer ticketwatch-setup-x64.exe, built by `make windows` with NSIS:
;   makensis -DSTAGE=<folder with the programs, function.ini and README.txt> -DOUT=<exe> -DVERSION=<x.y> -DICON=<ico> installer.nsi
; A per-user install without administrator rights into %LOCALAPPDATA%\Programs\Ticketwatch, with a
; Start-menu entry and an entry in "Apps & features". The user's function.ini, config.dat and
; seen.dat lie in that folder: an upgrade never overwrites them, and the uninstaller keeps them
; unless asked (the component 删除我的设置, or /PURGE). The component 登录时启动 (/AUTOSTART=1 in
; a silent install) starts the program at logon through the user's Run key; an upgrade keeps the
; choice made before.
; An upgrade or an uninstall while the program runs: the window of the folder is asked to close as
; 退出 does (ticketwatch.exe /end, through the folder's own window message), then the installer or
; the uninstaller waits for the program files to come free. Where they stay in use (a report open, a
; ticketwatch-cli.exe watch), the interactive one asks the user to end the program and try again; a
; silent one ends with exit status 2 and changes nothing. A file that cannot be written or removed
; all the same ends it with 2 too, the uninstaller keeping itself and its entries.
; The uninstaller run as "uninstall.exe /S" returns at once (it goes on as a copy of itself outside
; the folder); the uninstall entry's quiet form, "uninstall.exe /S _?=FOLDER", waits for the copy and
; ends with its exit status, uninstall.exe going right after it.
; A 64-bit installer for the 64-bit program (and for Wine without its 32-bit part).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define APP "Ticketwatch"
!define TITLE "车票监视"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ticketwatch"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${TITLE}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\Ticketwatch"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=2052 "ProductName" "${TITLE}"
VIAddVersionKey /LANG=2052 "FileDescription" "${TITLE} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright 2026 the Ticketwatch developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\ticketwatch.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; The functions that end the running program, for the installer (UN "") and the uninstaller ("un.").
!macro ProgramEndFunctions UN
; $R0: "" when each program file of the folder can be written (or is not there), else its name.
Function ${UN}ProgramFilesInUse
    StrCpy $R0 ""
    ${ForEach} $R1 0 1 + 1
        ${If} $R1 == 0
            StrCpy $R2 "ticketwatch.exe"
        ${Else}
            StrCpy $R2 "ticketwatch-cli.exe"
        ${EndIf}
        ${If} ${FileExists} "$INSTDIR\$R2"
            ClearErrors
            FileOpen $R3 "$INSTDIR\$R2" a
            ${If} ${Errors}
                StrCpy $R0 $R2
                ${Break}
            ${EndIf}
            FileClose $R3
        ${EndIf}
    ${Next}
FunctionEnd

Function ${UN}Fail
    ; A silent run says so by its exit status; an interactive one has shown why.
    SetErrorLevel 2
    Quit
FunctionEnd

Function ${UN}EndRunningProgram
    ${IfNot} ${FileExists} "$INSTDIR\ticketwatch.exe"
        Return
    ${EndIf}
    InitPluginsDir
    ; The end request comes from a copy outside the folder: the installer's own program, the
    ; uninstaller's the installed one, so that the request itself holds no file of the folder.
    !if "${UN}" == ""
        File "/oname=$PLUGINSDIR\ticketwatch.exe" "${STAGE}\ticketwatch.exe"
    !else
        CopyFiles /SILENT "$INSTDIR\ticketwatch.exe" "$PLUGINSDIR"
    !endif
    ${Do}
        ; Status 1: a report of the window is open, and the window waits for the user.
        ExecWait '"$PLUGINSDIR\ticketwatch.exe" /end "$INSTDIR"' $R5
        ; The program writes its settings and ends: up to 10 s.
        ${For} $R4 1 50
            Call ${UN}ProgramFilesInUse
            ${If} $R0 == ""
                Return
            ${EndIf}
            ${If} $R5 == 1
                ${Break}
            ${EndIf}
            Sleep 200
        ${Next}
        ${If} ${Silent}
            Call ${UN}Fail
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${TITLE}仍在运行（$R0）。$\r$\n请先关闭它的提示框并退出它（命令行的 watch 请按 Ctrl+C 结束），然后点“重试”。" IDRETRY +2
        Call ${UN}Fail
    ${Loop}
FunctionEnd
!macroend
!insertmacro ProgramEndFunctions ""
!insertmacro ProgramEndFunctions "un."

Section "${TITLE}" SecProgram
    SectionIn RO
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    Call EndRunningProgram
    ClearErrors
    SetOverwrite on
    File "${STAGE}\ticketwatch.exe"
    File "${STAGE}\ticketwatch-cli.exe"
    File "${STAGE}\README.txt"
    ; The user's own site profile stays as it is.
    SetOverwrite off
    File "${STAGE}\function.ini"
    SetOverwrite on
    ${If} ${Errors}
        Call Fail
    ${EndIf}
    CreateShortCut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\ticketwatch.exe" "" "$INSTDIR\ticketwatch.exe" 0
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${APP}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ticketwatch.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    ; Set again by the next component when it is chosen.
    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
SectionEnd

Section /o "登录时启动" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "${APP}" '"$INSTDIR\ticketwatch.exe"'
SectionEnd

Function .onInit
    ; An upgrade keeps the start at logon as it was; /AUTOSTART=1 or =0 decides in a silent install.
    ReadRegStr $0 HKCU "${RUN_KEY}" "${APP}"
    ${If} $0 != ""
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/AUTOSTART=" $2
    ${IfNot} ${Errors}
        ${If} $2 == "1"
            !insertmacro SelectSection ${SecAutostart}
        ${Else}
            !insertmacro UnselectSection ${SecAutostart}
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "un.${TITLE}" SecUnProgram
    SectionIn RO
    SetShellVarContext current
    Call un.EndRunningProgram
    ; The programs first: while one of them stays, so do the uninstaller and its entries.
    ClearErrors
    Delete "$INSTDIR\ticketwatch.exe"
    Delete "$INSTDIR\ticketwatch-cli.exe"
    ${If} ${Errors}
        Call un.Fail
    ${EndIf}
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\${TITLE}.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Short names: the component list does not wrap them; what they do is in the description beside it.
Section /o "un.删除我的设置" SecUnSettings
    Delete "$INSTDIR\function.ini"
    Delete "$INSTDIR\config.dat"
    Delete "$INSTDIR\seen.dat"
SectionEnd

Section "-un.folder"
    ; Only when nothing of the user's is left in it.
    RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnProgram} "删除程序、开始菜单项和登录时启动。"
    !insertmacro MUI_DESCRIPTION_TEXT ${SecUnSettings} "同时删除你的站点配置 function.ini、设置 config.dat 和已见记录 seen.dat。"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
    ; The folder as given by "_?=", without a closing backslash: "/end" gets it quoted.
    StrCpy $0 $INSTDIR "" -1
    ${If} $0 == "\"
        StrCpy $INSTDIR $INSTDIR -1
    ${EndIf}
    ${GetParameters} $0
    ; Run in place (the quiet form, "_?=FOLDER", whose caller waits): the work is done by a copy
    ; outside the folder, and this one ends with its exit status. A running program cannot be
    ; removed: once the rest is gone, another copy removes uninstall.exe (and the folder, when
    ; nothing of the user's is left) as soon as this one has ended.
    ${If} $EXEPATH == "$INSTDIR\uninstall.exe"
        InitPluginsDir
        CopyFiles /SILENT "$EXEPATH" "$PLUGINSDIR"
        ClearErrors
        ExecWait '"$PLUGINSDIR\uninstall.exe" $0 _?=$INSTDIR' $1
        ${If} ${Errors}
            StrCpy $1 2
        ${EndIf}
        ${If} $1 == 0
            Exec '"$PLUGINSDIR\uninstall.exe" /S /REMOVESELF _?=$INSTDIR'
        ${EndIf}
        SetErrorLevel $1
        Quit
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/REMOVESELF" $1
    ${IfNot} ${Errors}
        ; Only once the program is gone.
        ${If} ${FileExists} "$INSTDIR\ticketwatch.exe"
            Quit
        ${EndIf}
        ${For} $2 1 100
            Delete "$INSTDIR\uninstall.exe"
            ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
                ${Break}
            ${EndIf}
            Sleep 100
        ${Next}
        RMDir "$INSTDIR"
        Quit
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/PURGE" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecUnSettings}
    ${EndIf}
FunctionEnd
