#!/bin/sh
echo "Hello from the demo package."
