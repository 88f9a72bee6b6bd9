@echo off
rem Runs after the files are in place: notes what it was given.
echo installed with arguments:%*> installed.txt
echo installer: %sfxname%>> installed.txt
