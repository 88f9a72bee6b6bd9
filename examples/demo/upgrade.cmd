@echo off
rem Runs before an upgrade extracts its files (absent on a first install).
echo upgrading the earlier installation> upgraded.txt
