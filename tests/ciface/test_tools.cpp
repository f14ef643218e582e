// Driver information and pass-through requests on a simulated board.
