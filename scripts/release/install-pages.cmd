@echo off
rem Puts the page files of Redo-Velto Server (a, c and s, in the folder "pages" beside this
rem script) in the root of drive C:, where Project1.exe reads them at every request. A page that
rem is not there yet is copied. One that is byte for byte a page an earlier release shipped (its
rem SHA-256 stands under its letter in pages\shipped.txt) is replaced by this release's. One that
rem holds this release's page already is left alone, and any other is an operator's own and is
rem kept as it is; so a second run changes nothing. The SHA-256 comes from sha256.exe beside this
rem script: Wine's certutil only pretends, and both Windows and Wine run our own.
rem No parenthesised blocks hold a path: the unzipped folder's name may hold "(" and ")", as in
rem "... (1)", which would end such a block early. Paths are shown in quotes for "&".
setlocal
set "home=%~dp0"
set "from=%~dp0pages"
set copied=0
set replaced=0
set current=0
set kept=0
set failed=0
rem Run from the pages folder, the hasher and the list need no path of their own: a "for /f"
rem command would have to quote one.
pushd "%from%" 2>nul
for %%p in (a c s) do call :install %%p
popd
echo.
echo Page files: %copied% copied, %replaced% replaced, %current% up to date, %kept% kept, %failed% failed.
rem Started by a double-click or "Run as administrator", the window closes when the script ends:
rem the operator gets to read what it did first.
pause
if %failed% gtr 0 exit /b 1
exit /b 0

:install
set "need=%from%\%1"
if not exist "%from%\%1" goto missing
set "need=%home%sha256.exe"
if not exist "%home%sha256.exe" goto missing
set "need=%from%\shipped.txt"
if not exist "%from%\shipped.txt" goto missing
set "want="
for /f %%h in ('..\sha256.exe %1') do set "want=%%h"
if not defined want goto missing
if not exist "C:\%1" goto copy
set "have="
for /f %%h in ('..\sha256.exe C:\%1 2^>nul') do set "have=%%h"
if not defined have goto unreadable
if "%have%"=="%want%" goto current
set "shipped="
for /f "eol=# tokens=1,2" %%h in (shipped.txt) do if /i "%%h %%i"=="%have% %1" set shipped=1
if not defined shipped goto kept
call :write %1
if errorlevel 1 goto unwritten
echo C:\%1 held a page of an earlier release: replaced by "%from%\%1"
set /a replaced+=1
goto :eof
:copy
call :write %1
if errorlevel 1 goto unwritten
echo C:\%1 copied from "%from%\%1"
set /a copied+=1
goto :eof
:current
echo C:\%1 is this release's page already: left as it is.
set /a current+=1
goto :eof
:kept
echo C:\%1 is no page of any release (your own?): kept as it is.
echo     To use this release's page instead, delete or rename C:\%1, then run this again.
set /a kept+=1
goto :eof
:missing
echo "%need%" is missing: unzip the whole zip, then run this again.
set /a failed+=1
goto :eof
:unreadable
echo C:\%1 could not be read (is it open in another program?): kept as it is.
set /a failed+=1
goto :eof
:unwritten
echo C:\%1 could not be written: only an administrator may write to the root of drive C:,
echo so right-click install-pages.cmd and choose "Run as administrator".
set /a failed+=1
goto :eof

rem Copies this release's page %1 to C:\%1 and checks that C:\%1 now holds exactly its bytes.
:write
copy /b /y "%1" "C:\%1" >nul 2>nul
if errorlevel 1 exit /b 1
set "have="
for /f %%h in ('..\sha256.exe C:\%1 2^>nul') do set "have=%%h"
if not "%have%"=="%want%" exit /b 1
exit /b 0
