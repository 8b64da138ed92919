@echo off
rem Copies the page files of Redo-Velto Server (a, c and s, in the folder "pages" beside this
rem script) to the root of drive C:, where Project1.exe reads them at every request. A page file
rem that is already there is kept as it is: this script never overwrites a page.
rem No parenthesised blocks hold a path: the unzipped folder's name may hold "(" and ")", as in
rem "... (1)", which would end such a block early. Paths are shown in quotes for "&".
setlocal
set "from=%~dp0pages"
set copied=0
set kept=0
set failed=0
for %%p in (a c s) do call :install %%p
echo.
echo Page files: %copied% copied, %kept% kept, %failed% failed.
rem Started by a double-click or "Run as administrator", the window closes when the script ends:
rem the operator gets to read what it did first.
pause
if %failed% gtr 0 exit /b 1
exit /b 0

:install
if exist "C:\%1" goto kept
if not exist "%from%\%1" goto missing
copy /b "%from%\%1" "C:\%1" >nul 2>nul
if errorlevel 1 goto unwritten
if not exist "C:\%1" goto unwritten
echo C:\%1 copied from "%from%\%1"
set /a copied+=1
goto :eof
:kept
echo C:\%1 is already there: kept as it is.
set /a kept+=1
goto :eof
:missing
echo "%from%\%1" is missing: unzip the whole zip, then run this again.
set /a failed+=1
goto :eof
:unwritten
echo C:\%1 could not be written: only an administrator may write to the root of drive C:,
echo so right-click install-pages.cmd and choose "Run as administrator".
set /a failed+=1
goto :eof
